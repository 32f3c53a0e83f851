// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/common/GammaRamp.h"

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace quilo::test {

// A second client of the private server that looks at (and, playing another program or the
// server itself, changes) the CRTCs' ramps, independently of the code under test.
class RampProbe {
public:
    explicit RampProbe(const std::string& displayName);
    ~RampProbe();
    RampProbe(const RampProbe&) = delete;
    RampProbe& operator=(const RampProbe&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // The output's XID; 0 when there is none of that name.
    std::uint32_t output(const std::string& name) const;
    // The CRTC the output drives; 0 when it is off.
    std::uint32_t crtcOf(const std::string& outputName) const;
    std::vector<std::uint32_t> allCrtcs() const;
    // XRRGetCrtcGamma, read now.
    GammaRamp ramp(std::uint32_t crtc) const;
    void setRamp(std::uint32_t crtc, const GammaRamp& ramp) const;
    void setPrimary(const std::string& outputName) const; // empty: no primary

private:
    _XDisplay* m_display = nullptr;
};

// The ramp the server starts with: entry i is i * 65536 / size.
GammaRamp linearRamp(std::size_t size);
// Float tables of 256 entries: the identity scaled by `gain` per channel.
std::vector<float> scaledTable(float gain);

} // namespace quilo::test
