// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon's colour: the choice, and what a private X server's panels and trays tell.
#include "ui/PanelColors.h"
#include "platform/x11/OpenboxProcess.h"
#include "platform/x11/XorgFixture.h"
#include "ui/SymbolImages.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <memory>

#include <unistd.h>

// Last: Xlib's macros (Bool, Status, None) would break the Qt headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quilo::test {
namespace {

TEST(TrayIconColor, TrayForegroundThenPanelBackgroundThenPalette)
{
    const QColor paletteText("#202020");
    const struct {
        const char* name;
        PanelColors colors;
        QColor expected;
    } cases[] = {
        {"the tray's foreground wins", {QColor("#dddddd"), QColor("#ffffff")}, QColor("#dddddd")},
        {"white on a dark panel", {std::nullopt, QColor("#2b2b2b")}, QColor(Qt::white)},
        {"black on a light panel", {std::nullopt, QColor("#e8e8e8")}, QColor(Qt::black)},
        {"white on a saturated blue panel", {std::nullopt, QColor("#1a4a8a")}, QColor(Qt::white)},
        {"nothing told: the palette", {}, paletteText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trayIconColor(c.colors, paletteText), c.expected) << c.name;
}

TEST(TrayIcon, NamedAfterTheInstalledSymbolicIconAndDrawnInTheColour)
{
    const QIcon eye = traySymbolIcon(QStringLiteral("eye"), QColor(Qt::white));
    EXPECT_EQ(eye.name(), "app.quilo.Quilo-symbolic");
    EXPECT_EQ(traySymbolIcon(QStringLiteral("leaf"), QColor(Qt::white)).name(), "") << "not installed";
    EXPECT_TRUE(traySymbolIcon(QStringLiteral("../eye"), QColor(Qt::white)).isNull());

    ASSERT_FALSE(eye.availableSizes().isEmpty());
    const QImage image = eye.pixmap(QSize(22, 22)).toImage();
    ASSERT_EQ(image.size(), QSize(22, 22));
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++drawn;
                EXPECT_EQ(pixel.rgb(), QColor(Qt::white).rgb());
            }
        }
    }
    EXPECT_GT(drawn, 20);
}

// A panel (a dock window of one colour) and a tray manager on a private Xorg with openbox.
class PanelColorsTest : public XorgFixture {
protected:
    int outputCount() const override { return 1; }

    void SetUp() override
    {
        XorgFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (const std::string missing = OpenboxProcess::missingReason(); !missing.empty())
            GTEST_SKIP() << missing;
        m_openbox = std::make_unique<OpenboxProcess>(displayName());
        ASSERT_TRUE(m_openbox->isRunning()) << m_openbox->failure();
        m_display = XOpenDisplay(displayName().c_str());
        ASSERT_NE(m_display, nullptr);
    }

    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_openbox.reset();
        XorgFixture::TearDown();
    }

    // A mapped dock window of `color` at the top of the screen, 1024 x 30.
    ::Window mapPanel(unsigned long color)
    {
        const ::Window root = DefaultRootWindow(m_display);
        const ::Window panel = XCreateSimpleWindow(m_display, root, 0, 0, 1024, 30, 0, 0, color);
        const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
        const Atom dock = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(m_display, panel, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dock), 1);
        XMapWindow(m_display, panel);
        XSync(m_display, False);
        return panel;
    }

    // Waits until the dock is viewable and drawn (openbox maps it on its own time).
    std::optional<QColor> backgroundWhenShown(std::optional<QRect> icon = std::nullopt)
    {
        for (int i = 0; i < 200; ++i) {
            XClearWindow(m_display, DefaultRootWindow(m_display));
            if (auto found = readPanelColors(m_display, icon).panelBackground)
                return found;
            usleep(20'000);
        }
        return std::nullopt;
    }

    Display* m_display = nullptr;
    std::unique_ptr<OpenboxProcess> m_openbox;
};

TEST_F(PanelColorsTest, APanelsBackgroundIsItsCommonestColour)
{
    EXPECT_FALSE(readPanelColors(m_display, std::nullopt).panelBackground) << "no panel yet";
    const ::Window panel = mapPanel(0x2b2b2b);
    for (int x = 0; x < 200; x += 20)
        XDrawPoint(m_display, panel, DefaultGC(m_display, DefaultScreen(m_display)), x, 10);
    const auto background = backgroundWhenShown(QRect(900, 4, 22, 22));
    ASSERT_TRUE(background);
    EXPECT_EQ(background->rgb(), QColor("#2b2b2b").rgb());
    EXPECT_FALSE(readPanelColors(m_display, std::nullopt).trayForeground) << "no tray";
}

TEST_F(PanelColorsTest, ATraysOwnForegroundIsRead)
{
    const ::Window root = DefaultRootWindow(m_display);
    const ::Window tray = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False), tray, CurrentTime);
    // 16 bits a channel: foreground, error, warning, success.
    const long colors[12] = {0xeeee, 0xdddd, 0xcccc, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
    XChangeProperty(m_display, tray, XInternAtom(m_display, "_NET_SYSTEM_TRAY_COLORS", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(colors), 12);
    XSync(m_display, False);

    const auto foreground = readPanelColors(m_display, std::nullopt).trayForeground;
    ASSERT_TRUE(foreground);
    EXPECT_EQ(foreground->rgb(), QColor("#eeddcc").rgb());
}

} // namespace
} // namespace quilo::test
