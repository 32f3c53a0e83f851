// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11ColorFilter.h"

#include "base/VirtualRunLoop.h"
#include "platform/x11/RampProbe.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XorgFixture.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <memory>
#include <optional>

namespace quilo {
namespace {

// Tests the grayscale filter that works through the CTM property of RandR outputs. The first test
// covers the number encoding alone and needs no server; the others run against a private X server.
// There the fixture adds the property to chosen outputs, the filter under test acts through its
// own connection, and a separate plain Xlib connection reads the matrix back. The property has to
// be added before a filter is created, as the tests with an available filter do.
TEST(X11ColorFilterMatrix, EncodesS31_32SignMagnitude)
{
    struct Case {
        double value;
        std::uint32_t low;
        std::uint32_t high;
    };
    const Case cases[] = {
        {1.0, 0, 1},
        {0.0, 0, 0},
        {0.5, 0x80000000u, 0},
        {-1.0, 0, 0x80000001u},
        {-0.25, 0x40000000u, 0x80000000u},
        {2.75, 0xc0000000u, 2},
    };
    for (const auto& c : cases) {
        // Only the middle coefficient is set. Each coefficient takes two words, low word first, so
        // index 4 lands in items 8 and 9. The low word is the fraction times 2^32 and the high
        // word holds the integer part with the sign in its top bit: 2.75 gives 0xc0000000 and 2,
        // and -1.0 gives 0 and 0x80000001, not a two's complement value.
        std::array<double, 9> m{};
        m[4] = c.value;
        const auto items = X11ColorFilter::encodeMatrix(m);
        EXPECT_EQ(items[8], c.low) << c.value;
        EXPECT_EQ(items[9], c.high) << c.value;
        EXPECT_DOUBLE_EQ(X11ColorFilter::decodeMatrix(items)[4], c.value);
    }
    // The luma matrix survives the round trip to well within what the hardware resolves.
    const auto luma =
        X11ColorFilter::decodeMatrix(X11ColorFilter::encodeMatrix(X11ColorFilter::lumaMatrix()));
    // One step of the encoding is 2^-32, about 2.3e-10, so a tolerance of 1e-9 leaves room for
    // rounding only.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(luma[i], X11ColorFilter::lumaMatrix()[i], 1e-9);
}

// Holds three separate clients of one server: the probe for names and ramps, a raw display for the
// property, and the connection the filter uses. What a test reads back has therefore gone through
// the server.
class X11ColorFilterTest : public test::XorgFixture {
protected:
    void SetUp() override
    {
        XorgFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before a server is assumed.
        if (IsSkipped() || HasFatalFailure())
            return;
        probe = std::make_unique<test::RampProbe>(displayName());
        display = XOpenDisplay(displayName().c_str());
        ASSERT_TRUE(display);
        connection = std::make_unique<X11Connection>(loop, displayName());
        ASSERT_TRUE(connection->isUsable());
    }
    void TearDown() override
    {
        // Also runs after SetUp has returned early, when these members may still be null. All
        // three clients are closed before the base class tears down.
        connection.reset();
        if (display)
            XCloseDisplay(display);
        probe.reset();
        XorgFixture::TearDown();
    }

    // Gives an output the property as a kernel mode-setting driver does: 18 32-bit integers,
    // starting as the identity.
    void addCtm(const std::string& output)
    {
        const Atom ctm = XInternAtom(display, "CTM", False);
        const RROutput id = probe->output(output);
        // Neither pending nor a range, with no list of allowed values, so the server accepts any
        // matrix written later.
        XRRConfigureOutputProperty(display, id, ctm, False, False, 0, nullptr);
        writeRaw(output, X11ColorFilter::identityMatrix());
    }
    void writeRaw(const std::string& output, const std::array<double, 9>& matrix)
    {
        const auto items = X11ColorFilter::encodeMatrix(matrix);
        // Xlib expects format 32 data as an array of longs. Passing the 32-bit items directly
        // would be misread where a long has 64 bits.
        long values[18];
        for (int i = 0; i < 18; ++i)
            values[i] = long(items[std::size_t(i)]);
        XRRChangeOutputProperty(display, probe->output(output), XInternAtom(display, "CTM", False),
                                XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(values),
                                18);
        XSync(display, False);
    }
    // The matrix on the output as the server holds it; none when it has no CTM property.
    std::optional<std::array<double, 9>> readRaw(const std::string& output)
    {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        // The length of 18 counts 32-bit units, enough for nine coefficients of two words each.
        XRRGetOutputProperty(display, probe->output(output), XInternAtom(display, "CTM", False), 0, 18, False,
                             False, AnyPropertyType, &type, &format, &n, &after, &data);
        std::optional<std::array<double, 9>> result;
        // An output without the property reports type None; data of another size or format is
        // treated the same way.
        if (type != None && format == 32 && n == 18) {
            std::array<std::uint32_t, 18> items{};
            // The cast keeps the low 32 bits, so a word with its top bit set survives even if Xlib
            // hands it over as a negative long.
            for (int i = 0; i < 18; ++i)
                items[std::size_t(i)] = std::uint32_t(reinterpret_cast<long*>(data)[i]);
            result = X11ColorFilter::decodeMatrix(items);
        }
        if (data)
            XFree(data);
        return result;
    }

    static void expectMatrix(const std::optional<std::array<double, 9>>& actual,
                             const std::array<double, 9>& expected)
    {
        // A failed ASSERT leaves only this helper, before the empty optional is dereferenced; the
        // calling test carries on.
        ASSERT_TRUE(actual);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR((*actual)[i], expected[i], 1e-9) << i;
    }

    // Declared before the connection that is built on it, so it is destroyed after it.
    VirtualRunLoop loop;
    std::unique_ptr<test::RampProbe> probe;
    Display* display = nullptr;
    std::unique_ptr<X11Connection> connection;
};

// The dummy driver has no colour matrix, like many real ones: grayscale is then unavailable and
// switching it does nothing at all, rather than pretending through the gamma ramps.
TEST_F(X11ColorFilterTest, WithoutAnyCtmOutputTheFilterIsUnavailableAndInert)
{
    X11ColorFilter filter(*connection);
    EXPECT_FALSE(filter.isAvailable());
    EXPECT_FALSE(filter.isEnabled());
    const auto before = probe->ramp(probe->crtcOf("DUMMY0"));
    filter.setFilterType(ColorFilterType::grayscale);
    filter.setEnabled(true);
    // The request is not remembered either: the filter still reports itself as off.
    EXPECT_FALSE(filter.isEnabled());
    EXPECT_FALSE(readRaw("DUMMY0").has_value()) << "no property may be invented on an output";
    EXPECT_EQ(probe->ramp(probe->crtcOf("DUMMY0")), before);
}

TEST_F(X11ColorFilterTest, GrayscaleIsTheLumaMatrixOnEveryOutputThatHasOne)
{
    addCtm("DUMMY0");
    // DUMMY2 is left without the property on purpose, to show below that the filter passes over
    // it.
    addCtm("DUMMY1");
    X11ColorFilter filter(*connection);
    ASSERT_TRUE(filter.isAvailable());
    // The identity matrix written by addCtm counts as no filter.
    EXPECT_FALSE(filter.isEnabled());

    // The type is chosen while the filter is off; the matrices are checked once it has been
    // enabled.
    filter.setFilterType(ColorFilterType::grayscale);
    filter.setEnabled(true);
    expectMatrix(readRaw("DUMMY0"), X11ColorFilter::lumaMatrix());
    expectMatrix(readRaw("DUMMY1"), X11ColorFilter::lumaMatrix());
    EXPECT_FALSE(readRaw("DUMMY2").has_value());
    EXPECT_TRUE(filter.isEnabled());
    EXPECT_EQ(filter.filterType(), ColorFilterType::grayscale);

    // The state is the server's: a second instance (a later start) reads it back.
    X11ColorFilter later(*connection);
    EXPECT_TRUE(later.isEnabled());
    EXPECT_EQ(later.filterType(), ColorFilterType::grayscale);

    filter.setEnabled(false);
    // Switching off writes the identity back and leaves the property on the output.
    expectMatrix(readRaw("DUMMY0"), X11ColorFilter::identityMatrix());
    expectMatrix(readRaw("DUMMY1"), X11ColorFilter::identityMatrix());
    EXPECT_FALSE(filter.isEnabled());
}

TEST_F(X11ColorFilterTest, AMatrixSetBySomeoneElseCountsAsAnotherFilter)
{
    addCtm("DUMMY0");
    // A diagonal matrix that dims the channels to 0.9, 0.8 and 0.5, so it equals neither the
    // identity nor the luma matrix.
    writeRaw("DUMMY0", {0.9, 0, 0, 0, 0.8, 0, 0, 0, 0.5});
    X11ColorFilter filter(*connection);
    EXPECT_TRUE(filter.isEnabled());
    EXPECT_EQ(filter.filterType(), ColorFilterType::other);

    // Choosing grayscale while a filter is on takes effect at once.
    filter.setFilterType(ColorFilterType::grayscale);
    // No setEnabled call comes in between: changing the type alone has replaced the foreign
    // matrix.
    expectMatrix(readRaw("DUMMY0"), X11ColorFilter::lumaMatrix());
    EXPECT_EQ(filter.filterType(), ColorFilterType::grayscale);
}

} // namespace
} // namespace quilo
