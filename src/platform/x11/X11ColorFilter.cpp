// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11ColorFilter.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace quilo {

namespace {

// The tolerance is far wider than the property's rounding, at most half of 2^-32 for each entry,
// so a matrix written here still compares equal when read back.
bool nearly(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

bool sameMatrix(const std::array<double, 9>& a, const std::array<double, 9>& b)
{
    for (std::size_t i = 0; i < 9; ++i) {
        if (!nearly(a[i], b[i]))
            return false;
    }
    return true;
}

// Three equal rows: every channel gets the same mix, so the picture has no colour.
bool isGrayscale(const std::array<double, 9>& m)
{
    // Entries c, 3 + c and 6 + c are the same column in the three rows. The weights themselves are
    // not checked, so rows of one third each count as grayscale just as the luma rows do.
    for (std::size_t c = 0; c < 3; ++c) {
        if (!nearly(m[c], m[3 + c]) || !nearly(m[c], m[6 + c]))
            return false;
    }
    return true;
}

} // namespace

X11ColorFilter::X11ColorFilter(X11Connection& connection) : m_connection(connection)
{
    if (m_connection.isUsable())
        m_atom = XInternAtom(m_connection.display(), "CTM", True); // None: no driver made it
}

// For example, -1.5 has the magnitude 0x180000000; with the sign bit its low item is 0x80000000
// and its high item 0x80000001. An entry that is not finite is written as 0.
std::array<std::uint32_t, 18> X11ColorFilter::encodeMatrix(const std::array<double, 9>& matrix)
{
    std::array<std::uint32_t, 18> items{};
    for (std::size_t i = 0; i < 9; ++i) {
        const double v = std::isfinite(matrix[i]) ? matrix[i] : 0.0;
        // Magnitude in 31.32 fixed point, saturated; the top bit is the sign.
        const double scaled = std::min(std::fabs(v) * 4294967296.0, 9223372036854775807.0);
        std::uint64_t bits = static_cast<std::uint64_t>(std::llround(scaled)) & 0x7fffffffffffffffULL;
        // A negative value too small for the format rounds to 0 and gets no sign bit, so no
        // negative zero is written.
        if (v < 0 && bits != 0)
            bits |= 0x8000000000000000ULL;
        items[2 * i] = static_cast<std::uint32_t>(bits & 0xffffffffu);
        items[2 * i + 1] = static_cast<std::uint32_t>(bits >> 32);
    }
    return items;
}

std::array<double, 9> X11ColorFilter::decodeMatrix(const std::array<std::uint32_t, 18>& items)
{
    std::array<double, 9> matrix{};
    for (std::size_t i = 0; i < 9; ++i) {
        const std::uint64_t bits = (std::uint64_t(items[2 * i + 1]) << 32) | items[2 * i];
        const double magnitude = double(bits & 0x7fffffffffffffffULL) / 4294967296.0;
        matrix[i] = (bits >> 63) ? -magnitude : magnitude;
    }
    return matrix;
}

// Each row adds up to 1, so white and every grey keep their level, while pure red becomes 0.299 in
// all three channels.
const std::array<double, 9>& X11ColorFilter::lumaMatrix()
{
    static const std::array<double, 9> luma{0.299, 0.587, 0.114, 0.299, 0.587, 0.114, 0.299, 0.587, 0.114};
    return luma;
}

const std::array<double, 9>& X11ColorFilter::identityMatrix()
{
    static const std::array<double, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    return identity;
}

// Asks the X server on each call, so `isAvailable`, `isEnabled` and `filterType` each cost round
// trips. An empty result means that no output has the property or that the connection cannot be
// used.
std::vector<X11ColorFilter::OutputMatrix> X11ColorFilter::outputsWithMatrix() const
{
    std::vector<OutputMatrix> result;
    if (!m_connection.isUsable() || !m_connection.randr().present)
        return result;
    Display* display = m_connection.display();
    // The property may have been created by a driver after start (a new GPU, a module load).
    if (m_atom == None)
        const_cast<X11ColorFilter*>(this)->m_atom = XInternAtom(display, "CTM", True);
    if (m_atom == None)
        return result;
    // An output can disappear between the listing and its property request; the trap collects that
    // error instead of letting it be reported as a stray one.
    X11Connection::ErrorTrap trap(m_connection);
    // The Current variant returns what the server already knows, without making it probe the
    // outputs again.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, m_connection.rootWindow());
    if (!resources)
        return result;
    for (int i = 0; i < resources->noutput; ++i) {
        const RROutput output = resources->outputs[i];
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XRRGetOutputProperty(display, output, m_atom, 0, 18, False, False, AnyPropertyType, &type,
                                 &format, &count, &after, &data) != Success)
            continue;
        // The request also succeeds for an output without the property, and then reports the type
        // None.
        if (type != None) {
            OutputMatrix entry{static_cast<std::uint32_t>(output), std::nullopt};
            // A property of another shape still gives an entry, only without a matrix: the output
            // counts as available and `writeAll` writes to it, but `activeMatrix` passes it over.
            if (format == 32 && count == 18 && data) {
                // Xlib hands 32-bit items over as longs.
                const auto* values = reinterpret_cast<const long*>(data);
                std::array<std::uint32_t, 18> items{};
                for (std::size_t k = 0; k < 18; ++k)
                    items[k] = static_cast<std::uint32_t>(values[k]);
                entry.matrix = decodeMatrix(items);
            }
            result.push_back(entry);
        }
        if (data)
            XFree(data);
    }
    XRRFreeScreenResources(resources);
    return result;
}

std::optional<std::array<double, 9>> X11ColorFilter::activeMatrix() const
{
    for (const auto& entry : outputsWithMatrix()) {
        if (entry.matrix && !sameMatrix(*entry.matrix, identityMatrix()))
            return entry.matrix;
    }
    return std::nullopt;
}

bool X11ColorFilter::isAvailable() const
{
    return !outputsWithMatrix().empty();
}

bool X11ColorFilter::isEnabled() const
{
    return activeMatrix().has_value();
}

// While a matrix is in force the outputs decide; `m_type` is only the answer for a filter that is
// off.
ColorFilterType X11ColorFilter::filterType() const
{
    if (const auto matrix = activeMatrix())
        return isGrayscale(*matrix) ? ColorFilterType::grayscale : ColorFilterType::other;
    return m_type;
}

// With a filter already on, choosing grayscale replaces the matrix on all outputs that have the
// property, including one set by another program. Other types are only remembered.
void X11ColorFilter::setFilterType(ColorFilterType type)
{
    m_type = type;
    if (type == ColorFilterType::grayscale && isEnabled())
        writeAll(lumaMatrix());
}

// Switching off writes the identity over whatever matrix is there, whoever set it.
void X11ColorFilter::setEnabled(bool enabled)
{
    if (!enabled) {
        writeAll(identityMatrix());
        return;
    }
    // The only filter this backend can make is grayscale; another type stays as someone set it.
    if (m_type == ColorFilterType::grayscale)
        writeAll(lumaMatrix());
}

void X11ColorFilter::writeAll(const std::array<double, 9>& matrix)
{
    // This also looks up `m_atom` again if it was None, so the atom is valid below whenever the
    // list is not empty.
    const auto outputs = outputsWithMatrix();
    if (outputs.empty())
        return;
    const auto items = encodeMatrix(matrix);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits; an array of
    // 32-bit integers would be read at the wrong stride and past its end.
    long values[18];
    for (std::size_t k = 0; k < 18; ++k)
        values[k] = static_cast<long>(items[k]);
    X11Connection::ErrorTrap trap(m_connection);
    for (const auto& entry : outputs) {
        XRRChangeOutputProperty(m_connection.display(), entry.output, m_atom, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(values), 18);
    }
    // One round trip for all outputs; an output that vanished meanwhile only fails itself.
    trap.failed();
}

} // namespace quilo
