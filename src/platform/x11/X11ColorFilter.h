// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quilo {

class X11Connection;

// The system grayscale filter as the RandR `CTM` output property: the colour transformation
// matrix the kernel's display pipeline applies after the gamma ramps (drivers on the kernel's
// mode setting expose it where the hardware has one). Grayscale is the luma matrix, every row
// (0.299, 0.587, 0.114), written to every output that has the property; off is the identity.
// Outputs without the property are left alone, and the filter is unavailable when none has
// it. Whether it is on is read back from the outputs each time, so a matrix someone else set
// counts too ("other" when it is not a grayscale one).
class X11ColorFilter : public ColorFilter {
public:
    explicit X11ColorFilter(X11Connection& connection);

    // S31.32 sign-magnitude encoding of a row-major 3x3 matrix as the property holds it:
    // 18 32-bit items, each entry's low word first.
    static std::array<std::uint32_t, 18> encodeMatrix(const std::array<double, 9>& matrix);
    static std::array<double, 9> decodeMatrix(const std::array<std::uint32_t, 18>& items);
    static const std::array<double, 9>& lumaMatrix();
    static const std::array<double, 9>& identityMatrix();

    // ColorFilter
    bool isAvailable() const override;
    bool isEnabled() const override;
    ColorFilterType filterType() const override;
    void setFilterType(ColorFilterType type) override;
    void setEnabled(bool enabled) override;

private:
    struct OutputMatrix {
        std::uint32_t output = 0;
        std::optional<std::array<double, 9>> matrix; // none when it could not be read
    };
    // Every output that has the property, with its present matrix.
    std::vector<OutputMatrix> outputsWithMatrix() const;
    // The first matrix in force that is not the identity.
    std::optional<std::array<double, 9>> activeMatrix() const;
    void writeAll(const std::array<double, 9>& matrix);

    X11Connection& m_connection;
    unsigned long m_atom = 0;
    ColorFilterType m_type = ColorFilterType::grayscale;
};

} // namespace quilo
