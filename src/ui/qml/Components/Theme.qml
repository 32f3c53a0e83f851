// SPDX-License-Identifier: GPL-3.0-or-later
pragma Singleton
import QtQuick

// The one place every view takes its colours, fonts and metrics from (`Theme.text`,
// `Theme.bodySize`, `Theme.margin`, …). The colours follow the application palette while the
// application runs, so a light, a dark and a high-contrast desktop all read well; views never
// name a colour of their own (the break overlay's white-on-black is here too).
//
// Colours, derived from the active palette and kept readable whatever the palette holds:
//   window            the background of a window or popover
//   text              body text, at least 4.5:1 on `window` (black or white if the palette's
//                     window text is not)
//   secondaryText     captions and values: paler than `text`, still at least 4.5:1
//   disabledText      text of disabled controls: plainly weaker, still visible (about 2.6:1)
//   separator         divider lines
//   control           the neutral face of controls: slider tracks, the picker's groove, the
//                     off switch's track
//   controlSelected   the selected segment of a picker
//   controlBorder     outlines that must be seen (switch knob), at least 3:1 on `window`
//   button            the face of push buttons and pop-up buttons (text on it stays readable)
//   knob              the face of switch knobs and slider thumbs
//   accent / accentText   the palette's highlight and text readable on it (the on switch,
//                     the slider's filled part)
//   focusRing         the keyboard-focus indicator, at least 3:1 on `window`
//   link              text of link-style buttons: the accent, moved toward `text` as far as
//                     needed for 5.2:1 on `window` (4.5:1 also on a panel a shade off it)
//   destructive / success   red and green text for destructive actions, errors and
//                     confirmations, at least 4.5:1 on a light or a dark `window`
//   overlayVeil, overlayText, overlaySecondaryText   the break overlay (the same in every palette)
// Fonts: the application font (every Text's default) at these pixel sizes: `titleSize` 28,
//   `headingSize` 24, `bodySize` 13, `captionSize` 11, `smallSize` 10.
// Metrics: `margin` 16 (window edges), `spacing` 12 (between sections), `rowSpacing` 4,
//   `tightSpacing` 2, `radius` 5, `focusRingWidth` 2, `focusRingPadding` 2.
// Helpers: `luminance(c)`, `contrast(a, b)` (WCAG ratio), `mix(a, b, t)` (t = 0 gives a),
//   `toward(fg, bg, ratio)` (fg moved toward bg until it has about that contrast on bg), and
//   `symbol(name, color)` (the image source of one of the module's symbols in that colour).
// Keyboard focus is shown with the FocusIndicator component, never by recolouring alone.
QtObject {
    id: theme

    readonly property SystemPalette palette: SystemPalette {
        colorGroup: SystemPalette.Active
    }
    // A dark window: the few faces that cannot come from the palette (knobs) follow it.
    readonly property bool dark: theme.luminance(theme.window) < 0.3

    readonly property color window: theme.palette.window
    readonly property color text: theme.contrast(theme.palette.windowText, theme.window) >= 4.5
                                  ? theme.palette.windowText
                                  : theme.dark ? "white" : "black"
    readonly property color secondaryText: theme.toward(theme.text, theme.window, 5.2)
    readonly property color disabledText: theme.toward(theme.text, theme.window, 2.6)
    readonly property color separator: theme.toward(theme.text, theme.window, 1.6)
    readonly property color control: theme.toward(theme.text, theme.window, 1.35)
    readonly property color controlSelected: theme.dark ? theme.toward(theme.text, theme.window, 2.0)
                                                        : theme.palette.base
    readonly property color controlBorder: theme.toward(theme.text, theme.window, 3.2)
    readonly property color button: theme.dark ? theme.mix(theme.window, theme.text, 0.1) : theme.palette.base
    readonly property color knob: theme.dark ? theme.mix(theme.text, theme.window, 0.12) : "white"
    readonly property color knobPressed: theme.mix(theme.knob, theme.text, 0.08)
    readonly property color accent: theme.palette.highlight
    readonly property color accentText: theme.contrast(theme.palette.highlightedText, theme.accent) >= 4.5
                                        ? theme.palette.highlightedText
                                        : theme.contrast(Qt.rgba(0, 0, 0, 1), theme.accent)
                                          > theme.contrast(Qt.rgba(1, 1, 1, 1), theme.accent)
                                          ? "black" : "white"
    readonly property color focusRing: theme.contrast(theme.accent, theme.window) >= 3 ? theme.accent : theme.text
    readonly property color link: {
        for (let t = 0; t < 1; t += 0.05) {
            const c = theme.mix(theme.accent, theme.text, t)
            if (theme.contrast(c, theme.window) >= 5.2)
                return c
        }
        return theme.text
    }
    readonly property color destructive: theme.dark ? "#ffa198" : "#b3261e"
    readonly property color success: theme.dark ? "#56d364" : "#1a7f37"

    readonly property color overlayVeil: Qt.rgba(0, 0, 0, 0.7)
    readonly property color overlayText: "white"
    readonly property color overlaySecondaryText: Qt.rgba(1, 1, 1, 0.8)

    readonly property int titleSize: 28
    readonly property int headingSize: 24
    readonly property int bodySize: 13
    readonly property int captionSize: 11
    readonly property int smallSize: 10

    readonly property int margin: 16
    readonly property int spacing: 12
    readonly property int rowSpacing: 4
    readonly property int tightSpacing: 2
    readonly property int radius: 5
    readonly property int focusRingWidth: 2
    readonly property int focusRingPadding: 2

    function luminance(c) {
        const channel = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }

    function contrast(a, b) {
        const la = theme.luminance(a)
        const lb = theme.luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                       a.a + (b.a - a.a) * t)
    }

    // The contrast falls steadily as fg moves toward bg: halve the interval a dozen times. A
    // foreground that already has less contrast than asked for stays as it is.
    function toward(fg, bg, ratio) {
        if (theme.contrast(fg, bg) <= ratio)
            return fg
        let low = 0
        let high = 1
        for (let i = 0; i < 12; ++i) {
            const t = (low + high) / 2
            if (theme.contrast(theme.mix(fg, bg, t), bg) >= ratio)
                low = t
            else
                high = t
        }
        return theme.mix(fg, bg, low)
    }

    function symbol(name, color) {
        return "image://symbol/" + name + "/" + color
    }
}
