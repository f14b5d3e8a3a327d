/*
 * Turns the command-line words into Options or a one-line error, decides whether the terminal run
 * is wanted, and holds the help text. ParseArguments walks the words once. It splits
 * "--name=VALUE" or takes the next word as the value, and stops at the first problem. It then
 * returns whatever options were already filled, with the error set, so a caller must check the
 * error before trusting the options.
 */
#include "diagbench/cli/Arguments.h"

#include <charconv>

namespace diagbench::cli {

namespace {

// Accepts only a whole decimal number that fits an int. "12a", " 12" and "+5" give nothing, and an
// out-of-range number fails inside from_chars. A leading minus is allowed, so range checks are
// left to the caller.
std::optional<int> ParseInt(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Frames the offending word in guillemets so that an empty word, or one with spaces, is still
// visible in the message.
std::string Quoted(const std::string& text)
{
    return "«" + text + "»";
}

}  // namespace

bool WantsTerminal(const std::vector<std::string>& args)
{
    // Only the prefix is tested, so any "--" word, even an unknown one, leads to the terminal path
    // where ParseArguments reports it. Single-dash words other than -h stay with the window
    // library.
    for (const auto& a : args)
        if (a.rfind("--", 0) == 0 || a == "-h") return true;
    return false;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    Options& o = parsed.options;
    // Stores the message and returns a copy of parsed, so each error path ends parsing at once
    // with whatever options were set so far.
    auto fail = [&parsed](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only "--" words are split, at the first '='. "--port=3" becomes name "--port" with value
        // "3", while "-h=1" stays one unknown name.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "-h") {
            if (value) return fail("параметр --help не принимает значения");
            o.help = true;
            continue;
        }
        if (name == "--run-all") {
            if (value) return fail("параметр --run-all не принимает значения");
            o.runAll = true;
            continue;
        }
        // Past this check the name is one of the three value options. Anything else is an unknown
        // option when it starts with '-', and a stray word otherwise.
        if (name != "--port" && name != "--model" && name != "--report") {
            if (name.rfind("-", 0) == 0) return fail("неизвестный параметр " + Quoted(name));
            return fail("лишний аргумент " + Quoted(name));
        }
        // The separate form takes the next word whatever it looks like. So "--port --model" makes
        // "--model" the port text, which then fails the number check.
        if (!value) {
            if (i + 1 >= args.size()) return fail("после " + name + " нужно значение");
            value = args[++i];
        }
        if (name == "--port") {
            // A repeated option is rejected rather than letting the later one win.
            if (o.port) return fail("--port указан дважды");
            const auto n = ParseInt(*value);
            if (!n || *n < kLowestCom || *n > kHighestCom)
                return fail("--port: номер COM-порта должен быть от " + std::to_string(kLowestCom) + " до " +
                            std::to_string(kHighestCom) + ", а не " + Quoted(*value));
            o.port = n;
        } else if (name == "--model") {
            if (o.model) return fail("--model указан дважды");
            const auto n = ParseInt(*value);
            if (!n || *n < 0 || *n > 2)
                return fail("--model: модель ККМ 0 (ЗЕРНИК-7Ф v.17), 1 (ЗЕРНИК-7Ф v.18) или 2 (ЗЕРНИК-7К), а не " +
                            Quoted(*value));
            o.model = n;
        } else {
            if (o.report) return fail("--report указан дважды");
            // "--report=" or an empty next word gives an empty path, refused here. Whether the
            // folder exists is checked later, before the run starts.
            if (value->empty()) return fail("--report: пустое имя файла отчёта");
            o.report = std::filesystem::path(*value);
        }
    }
    // Help wins over the run-all rule, but only once every word has parsed without error.
    if (o.help) return parsed;
    // Without --run-all every other case is an error, including an empty argument list and value
    // options given alone.
    if (!o.runAll) return fail("--port, --model и --report действуют только вместе с --run-all");
    return parsed;
}

std::string HelpText()
{
    // The exit codes listed here must match what StatusOf and RunAll return.
    return R"(Diagbench — диагностика блока управления ККМ ЗЕРНИК-7 (K, Ф v18).

Запуск:
  Diagbench                      окно программы
  Diagbench --run-all [--port N] [--model 0|1|2] [--report ФАЙЛ]
                                 диагностика без окна: восемь тестов подряд,
                                 как по кнопке «Запустить тестирование»
  Diagbench --help               эта справка

Параметры --run-all:
  --port N       COM-порт (1 … 255) только на этот запуск
  --model M      модель ККМ только на этот запуск: 0 — ЗЕРНИК-7Ф v.17,
                 1 — ЗЕРНИК-7Ф v.18, 2 — ЗЕРНИК-7К
  --report ФАЙЛ  записать отчёт: текст в UTF-8; файл заменяется целиком
                 или остаётся прежним
Чего нет в параметрах, берётся из Benchset.ini в папке программы (порт,
модель, контрольная сумма ПЗУ); сам файл не изменяется.

Тесты: RS232, ОЗУ, ПЗУ, ЭЖ (DD3), таймер (DD4), связь с БФП, индикатор,
звуковой сигнал. Каждая строка показывает тест, ход и вердикт: «Ok»,
«Неисправность» или «Нет связи с МК». Тесты индикатора и звука надо
смотреть и слушать на самом блоке: программа видит только, что блок
принял команды. Если КС ПЗУ блока не совпала с сохранённой (или её нет),
под строкой ПЗУ выводится измеренная КС.

COM n — это файл <папка программы>/ports/COMn, если он есть, иначе
/dev/ttyS<n-1>. Пользователь должен входить в группу dialout.

Код завершения:
  0    все тесты — «Ok»
  1    все тесты выполнены, есть «Неисправность»
  2    нет связи с блоком или связь потеряна: выполнены не все тесты
  64   ошибка в командной строке
  74   диагностика выполнена, но отчёт не удалось записать
  130  прервано (Ctrl-C) на ближайшем шаге теста; 143 — по SIGTERM;
       повторное нажатие завершает программу сразу с тем же кодом
)";
}

}  // namespace diagbench::cli
