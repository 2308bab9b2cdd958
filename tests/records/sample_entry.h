// A calibration entry for the records' tests: 3 x 4 points, eight
// coefficients and the DAC trims, every number different so that a
// mixed-up column shows; `seed` makes entries of one chip differ.
#pragma once

#include <cstdint>
#include <string>

#include "records/history.h"

namespace rmtest {

inline rm::records::CalibrationEntry sampleEntry(const std::string& chip, int seed = 0)
{
    using namespace rm::records;
    CalibrationEntry e;
    e.chipId = chip;
    e.dateTime = "2026-12-13T17:30:0" + std::to_string(seed % 10);
    e.edition = "RM38V104";
    e.kind = CalibrationKind::Calibration;
    e.targetCode = 1;
    e.targetName = "电流";
    e.rangeLow = 4.0;
    e.rangeHigh = 20.0;
    e.rangeUnit = "mA";
    e.fullScale = 24.0;
    e.rows = 3;
    e.columns = 4;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            e.points.push_back({r, c, -20.0 + 40.0 * r, 4.0 + 16.0 * c / 3.0, -3000000 + 2000000 * c + seed,
                                1638400 + 65536 * 20 * (r - 1), 4.0 + 16.0 * c / 3.0 + 0.0001 * (r + 1),
                                0.000625 * (r + 1) - 0.0001 * c, true, true});
    // A cell never collected, in a row whose temperature word was never read.
    e.points[9].padcCollected = false;
    e.points[9].padc = 0;
    for (int c = 0; c < 4; ++c) e.points[static_cast<std::size_t>(8 + c)].tadcCollected = false;
    const char* names[] = {"OFFSET", "CT1", "CT2", "SENS", "STC1", "STC2", "KS", "KS3"};
    for (int i = 0; i < 8; ++i)
        e.coefficients.push_back({names[i], static_cast<std::uint16_t>(0xA9 + 2 * i),
                                  static_cast<std::uint32_t>(0x1234 + 0x1111 * i + seed), 0.125 * (i - 3) + 1e-9 * seed});
    e.dacTrims = {0x12, 0x34, 0x56, static_cast<std::uint8_t>(seed)};
    if (seed % 3 == 2) e.rtdInput = rm::board::RtdInput{seed % 2 == 0, -50.0 + seed, 150.25 + 1e-9 * seed};
    if (seed % 2 == 1) e.rangeChange = rm::board::RangeChange{100, 0, 80.0 + seed, 10, 0, 1, -0.125, 1.25 + 1e-9 * seed};
    // Who calibrated: nobody signed in on seed 0, someone on the others.
    if (seed % 4 != 0) e.operatorName = "李工" + std::to_string(seed);
    e.solverError = 1.5e-9;
    e.outcome = CalibrationOutcome::Written;
    e.outcomeMessage = "数据保存完毕，校准结束，已释放变送器。";
    e.tolerancePercent = 0.05;
    e.withinTolerance = true;
    return e;
}

}  // namespace rmtest
