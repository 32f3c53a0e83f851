// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/RampProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

namespace quilo::test {

// Reads and writes CRTC gamma ramps over an X connection of its own, so the values come from the
// server. Callers go from output name to XID to CRTC, then hand that CRTC to the ramp calls.
// Writes end in XSync, so the server has processed them before they return. A failed open leaves
// the display null, so isOpen() has to hold before the other methods are used.
RampProbe::RampProbe(const std::string& displayName) : m_display(XOpenDisplay(displayName.c_str())) {}

RampProbe::~RampProbe()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::uint32_t RampProbe::output(const std::string& name) const
{
    std::uint32_t found = 0;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(m_display, DefaultRootWindow(m_display));
    for (int i = 0; res && i < res->noutput && !found; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(m_display, res, res->outputs[i]);
        // The name is compared by its explicit length, so "DUMMY1" does not match "DUMMY10".
        if (info && name == std::string(info->name, std::size_t(info->nameLen)))
            found = std::uint32_t(res->outputs[i]);
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return found;
}

std::uint32_t RampProbe::crtcOf(const std::string& outputName) const
{
    const std::uint32_t id = output(outputName);
    if (!id)
        return 0;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(m_display, DefaultRootWindow(m_display));
    XRROutputInfo* info = XRRGetOutputInfo(m_display, res, id);
    // An output that is off reports None, which is 0, the same answer as for an unknown name.
    const std::uint32_t crtc = info ? std::uint32_t(info->crtc) : 0;
    XRRFreeOutputInfo(info);
    XRRFreeScreenResources(res);
    return crtc;
}

std::vector<std::uint32_t> RampProbe::allCrtcs() const
{
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(m_display, DefaultRootWindow(m_display));
    std::vector<std::uint32_t> crtcs(res->crtcs, res->crtcs + res->ncrtc);
    XRRFreeScreenResources(res);
    return crtcs;
}

GammaRamp RampProbe::ramp(std::uint32_t crtc) const
{
    GammaRamp ramp;
    XRRCrtcGamma* g = XRRGetCrtcGamma(m_display, crtc);
    // A CRTC without gamma entries yields an empty ramp.
    if (g && g->size > 0) {
        ramp.red.assign(g->red, g->red + g->size);
        ramp.green.assign(g->green, g->green + g->size);
        ramp.blue.assign(g->blue, g->blue + g->size);
    }
    if (g)
        XRRFreeGamma(g);
    return ramp;
}

void RampProbe::setRamp(std::uint32_t crtc, const GammaRamp& ramp) const
{
    XRRCrtcGamma* g = XRRAllocGamma(int(ramp.size()));
    // Entries are 16 bits wide, hence two bytes each; all three channels must hold ramp.size()
    // entries.
    std::memcpy(g->red, ramp.red.data(), ramp.size() * 2);
    std::memcpy(g->green, ramp.green.data(), ramp.size() * 2);
    std::memcpy(g->blue, ramp.blue.data(), ramp.size() * 2);
    XRRSetCrtcGamma(m_display, crtc, g);
    XRRFreeGamma(g);
    XSync(m_display, False);
}

void RampProbe::setPrimary(const std::string& outputName) const
{
    // A name that matches no output also resolves to 0, so it clears the primary just as the empty
    // name does.
    XRRSetOutputPrimary(m_display, DefaultRootWindow(m_display),
                        outputName.empty() ? None : output(outputName));
    XSync(m_display, False);
}

GammaRamp linearRamp(std::size_t size)
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < size; ++i) {
        // With size 256, entry 1 is 256 and entry 255 is 65280, so the ramp stops short of 65535.
        const auto v = static_cast<std::uint16_t>(i * 65536 / size);
        ramp.red.push_back(v);
        ramp.green.push_back(v);
        ramp.blue.push_back(v);
    }
    return ramp;
}

std::vector<float> scaledTable(float gain)
{
    std::vector<float> t(256);
    // With gain 0.5, entry 0 is 0 and entry 255 is 0.5.
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = gain * float(i) / 255.0f;
    return t;
}

} // namespace quilo::test
