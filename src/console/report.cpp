#include "console/report.h"

void write_report(std::uint16_t, std::uintptr_t) {}
