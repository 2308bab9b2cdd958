/*
 * Turns a box's text into a GridEntry; text that is no number keeps its value.
 */
#include "workflow/point_table.h"

#include "link/numtext.h"

namespace rm::workflow {

GridEntry GridEntry::of(std::string_view text)
{
    if (text.empty()) return {};
    return {link::isNumeric(text) ? Kind::Number : Kind::NotNumber, link::readNumber(text)};
}

}  // namespace rm::workflow
