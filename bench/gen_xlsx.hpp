// The XLSX input of the benchmarks: one workbook whose first sheet holds a given
// number of cells of mixed kinds (numbers, shared strings, dates, percentages, booleans).
#pragma once

#include <string>

namespace vellumo::bench {

void write_xlsx(int cells, const std::string& path);

}  // namespace vellumo::bench
