#include "solver/diagnostics.h"

#include <locale>
#include <sstream>
#include <string>

namespace zolvek {
namespace {

// A fresh stream in the classic locale: default precision and notation, no
// grouping, regardless of what the caller did to its own streams.
std::ostringstream line_stream()
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
}

void emit(std::ostream& out, const std::ostringstream& line)
{
    const std::string text = line.str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

void print_target_line(std::ostream& out, std::size_t index, double value)
{
    auto line = line_stream();
    line << "TagerData[" << index << ']' << value << '\n';
    emit(out, line);
}

void print_value_line(std::ostream& out, std::string_view label, double value)
{
    auto line = line_stream();
    line << label << value << '\n';
    emit(out, line);
}

}  // namespace zolvek
