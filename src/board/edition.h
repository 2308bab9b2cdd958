// The two editions built from the same sources. Each main() picks one.
#pragma once

#include <ostream>
#include <string_view>

namespace rm::board {

enum class EditionKind { Standard, ThreeVolt };

struct Edition {
    EditionKind kind;
    std::string_view name;  // program name: "RM38V104" or "RM38V102"
    bool threeVolt() const { return kind == EditionKind::ThreeVolt; }
    bool hasRtd() const { return kind == EditionKind::Standard; }
};

inline std::ostream& operator<<(std::ostream& os, const Edition& edition)
{
    return os << edition.name;
}

inline constexpr Edition kStandardEdition{EditionKind::Standard, "RM38V104"};
inline constexpr Edition kThreeVoltEdition{EditionKind::ThreeVolt, "RM38V102"};

}  // namespace rm::board
