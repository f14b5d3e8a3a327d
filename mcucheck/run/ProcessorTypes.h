// The two processors the rig can check, by the "Режим" setting: where the
// image comes from, its reference file and the texts of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mcucheck {

enum class Processor { Peripheral = 0, Main = 1 };

struct ProcessorType {
    Processor processor;
    const char* setupName;      // item of the settings dialog's type box
    const char* referenceFile;  // looked up in the working directory
    int gaugeMaximum;           // bytes the run waits for
    const char* titleLine;      // first report line
    const char* labelText;      // ReportLabel text before the file name
};

inline constexpr ProcessorType kProcessorTypes[2] = {
    {Processor::Peripheral, "Периферийный процессор PV 2.0", "Z7_PV20.051", 16384,
     "Сравнение периферийного процессора PV 2.0 с", "Сравнение периферийного процессора PV 2.0 с\r\nфайлом "},
    {Processor::Main, "Основной процессор MV1.0K", "Z7_MV10K.051", 4096, "Сравнение основного процессора MV 1.0K с",
     "Сравнение основного процессора MV1.0K с\r\nфайлом "},
};

// The row of a "Режим" value; none for anything but 0 and 1.
inline const ProcessorType* ProcessorTypeOf(int mode)
{
    return mode == 0 || mode == 1 ? &kProcessorTypes[mode] : nullptr;
}

}  // namespace mcucheck
