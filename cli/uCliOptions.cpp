#include "cli/uCliOptions.h"

#include "cli/uCliAddress.h"
#include "cli/uCliJson.h"
#include "framework/uCommandLine.h"
#include "framework/uci_ConnectionString.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

const char* const CliUsageText =
    "Usage: valdrix-cli [OPTION]... COMMAND [ARGUMENT]...\n"
    "Talks to one Valdrix I/O module (address 0x31 unless -a names another) for scripts\n"
    "and production lines.\n"
    "\n"
    "Options:\n"
    "  -c, --connection=STRING  connection string (default: $VALDRIX_CONNECTION, else\n"
    "                           provider=TCP_CLIENT;host=127.0.0.1;port=10001)\n"
    "  -a, --address=ADR        the module's address, 0..253, decimal or 0x.. (default 0x31)\n"
    "      --timeout=MS         answer time-out of each request, 1..600000 (default 1000)\n"
    "      --json               one JSON object (UTF-8) per result instead of text\n"
    "      --capture=FILE       every packet sent and received (and bytes that formed none)\n"
    "                           as a capture for Wireshark; - for standard output (the\n"
    "                           results then go to standard error): ... --capture - |\n"
    "                           wireshark -k -i -\n"
    "  -h, --help               this text\n"
    "      --version            the program's version\n"
    "Options may stand before or after the command, take their value as --opt VALUE or\n"
    "--opt=VALUE, and -- ends them (for a VALUE that begins with -).\n"
    "\n"
    "Commands:\n"
    "  identify                          identification text\n"
    "  inputs | outputs                  digital inputs (16) / outputs (10), channel 1 first\n"
    "  set-output N on|off [DURATION]    switch output N (1..10), optionally for 1..255 units\n"
    "  set-outputs BITS                  ten 0/1 characters, output 1 first\n"
    "  counters                          pulse counters 1..16\n"
    "  temps                             thermometers 1..4\n"
    "  analog-inputs [--raw]             analog inputs 1..4, calibrated or raw\n"
    "  ranges | set-range N CODE         input ranges (0 = 0-10 V, 1 = 0-20 mA, 6 = 4-20 mA)\n"
    "  analog-output N VALUE [--raw]     analog output N (1..4) to VALUE (-32768..32767),\n"
    "                                    scaled, or with --raw the converter's raw value\n"
    "  clock | set-clock [now|\"YYYY-MM-DD hh:mm:ss\"]\n"
    "  calibrate-input N --applied A --divisions D\n"
    "  store-output-point N low|high\n"
    "  monitor [--count K] [--interval MS] [--keep-going] [--reconnect [--any-device]]\n"
    "                                    one line per full refresh of the I/O panel, K lines\n"
    "                                    (default: until interrupted), one refresh every MS\n"
    "                                    (default 200, the panel's rate; 0 = back to back);\n"
    "                                    a failed refresh ends the run, unless\n"
    "                                    --keep-going: it prints \"failed: REASON (failures N)\"\n"
    "                                    (JSON: \"ok\":false, \"error\", and \"failures\", the\n"
    "                                    count so far, on every object) and goes on\n"
    "                                    --reconnect: when the link closed or the module is\n"
    "                                    silent, opens the link again every 2 s (progress on\n"
    "                                    stderr) until a module answers that names itself\n"
    "                                    VALDRIX (with --any-device: any device of the\n"
    "                                    family), then goes on\n"
    "                                    K counts failed refreshes too; exit status 1\n"
    "                                    when any refresh failed\n"
    "  ping [--count N] [--interval MS]  round trip of N identification requests (default 4),\n"
    "                                    one every MS (default 1000; 0 = back to back), then\n"
    "                                    the summary; exit status 1 when any was lost\n"
    "  scan [--from A] [--to B] [--timeout MS]\n"
    "                                    every address A..B (default 1..253) asked once for\n"
    "                                    its identification and serial numbers, waiting MS\n"
    "                                    (default 100; this --timeout stands after scan);\n"
    "                                    a line per module (JSON: an object) as it is found:\n"
    "                                    its identification, or that it refused (with the\n"
    "                                    acknowledge code), answered invalidly or late (after\n"
    "                                    MS; late answers are awaited until one --timeout\n"
    "                                    after the last address); JSON ends with\n"
    "                                    {\"ok\",\"modules\",\"interrupted\"}; Ctrl-C ends it\n"
    "                                    with what it found; exit status 1 when no module\n"
    "                                    answered or one did not answer normally\n"
    "  sniff [--count K] [--duration MS]  listen only (never send) on a line where another\n"
    "                                    master talks to the modules: one line per packet\n"
    "                                    (time, ADR, SIG, request/answer paired by ADR and\n"
    "                                    SIG, instruction, reading, response time), K packets\n"
    "                                    or MS long (default: until interrupted)\n"
    "  set-address NEW                   move the module to address NEW (0..253), unless\n"
    "                                    anything answers there (normally, refusing, invalid\n"
    "                                    or late: up to twice --timeout), and confirm that it\n"
    "                                    answers at NEW\n"
    "  test PLAN [--unit ID] [--operator NAME] [--station NAME] [--record-dir DIR]\n"
    "       [--junit FILE] [--rs485 CONNECTION] [--records URL]\n"
    "                                    production test: runs the test plan (TOML) on the\n"
    "                                    module, checked before anything is connected (a\n"
    "                                    fault: FILE:LINE:COLUMN: message, exit status 2);\n"
    "                                    ID and NAME: UTF-8 text of at most 128 characters\n"
    "                                    (otherwise exit status 2 before the run);\n"
    "                                    progress as it goes (JSON: an object per event);\n"
    "                                    the run's record (JSON) goes to DIR (default: the\n"
    "                                    current folder, made when missing), rewritten after\n"
    "                                    every measurement; --junit adds a JUnit XML file;\n"
    "                                    --rs485 opens the RS-485 test link a plan's rs485\n"
    "                                    step needs; prompts wait for Enter (a and Enter\n"
    "                                    aborts), and abort without a terminal on stdin;\n"
    "                                    the ended run goes into the station's records and\n"
    "                                    on to the shared ones --records names (see records);\n"
    "                                    Ctrl-C stops the run (ABORTED); exit status 0 PASS,\n"
    "                                    1 FAIL (a failed measurement, whatever ended the\n"
    "                                    run then), 3 ERROR (also: not in the station's\n"
    "                                    records), 4 ABORTED\n"
    "  records [runs|yield|failing|last] [--unit U] [--plan P] [--station S] [--verdict V]\n"
    "          [--from T] [--to T] [--by day|plan] [--limit N] [--csv]\n"
    "                                    production test records (no module needed): runs,\n"
    "                                    newest first (default 50); the yield per day or\n"
    "                                    plan; the measurements that fail most; the last run\n"
    "                                    of each unit (its last run, then filtered); T is\n"
    "                                    YYYY-MM-DD[Thh:mm[:ss]], the station's local time,\n"
    "                                    or with Z or +hh:mm an instant; days are local days\n"
    "  records import FILE|FOLDER        store record files (a folder: its *.json)\n"
    "  records sync                      send the station's waiting runs to the shared store\n"
    "                                    --records URL: postgresql://USER:PASSWORD@HOST:PORT/DB\n"
    "                                    names the line's shared store (queries read it),\n"
    "                                    a file path a SQLite store in place of the station's\n"
    "                                    own ($XDG_DATA_HOME/valdrix-tester/records.sqlite)\n"
    "\n"
    "Connection strings:\n"
    "  provider=SERIAL_PORT;comport=33;baudrate=115200   serial port COM33 = /dev/ttyUSB0\n"
    "                                    (COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31,\n"
    "                                    COM65-96 /dev/ttyACM0-31, or $VALDRIX_COM_DIR/COM<n>)\n"
    "  provider=TCP_CLIENT;host=192.168.1.50;port=10001  a TCP gateway in front of the module\n"
    "  provider=FTD_USB;serial_number=FT1A2B3C;baudrate=115200\n"
    "                                    a USB converter through the vendor's D2XX library\n"
    "\n"
    "JSON results carry \"ok\"; failures add \"error\", \"last_result\" (0 none, 1 ok, 2 no answer,\n"
    "3 invalid answer, 4 refused), \"last_result_name\" and \"last_ack\".\n"
    "\n"
    "Exit status:\n"
    "  0 success, 1 the module refused or did not answer (scan: no module answered, or\n"
    "  one refused or answered late), 2 usage error (JSON with --json; an unknown\n"
    "  provider too), 3 the connection could not be made; test: see above.\n";

namespace {

// Looked for before parsing, so that a command line the parser refuses is told in JSON too.
bool AsksForJson(int argc, const char* const* argv)
{
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "--json") return true;
    return false;
}

// The parser's reason, except that a first word that is no command is called so.
std::string UsageReason(const CLI::App& app, const std::string& reason)
{
    const std::vector<std::string> extra = app.remaining();
    if (app.get_subcommands().empty() && !extra.empty() && extra.front().rfind('-', 0) != 0)
        return "unknown command \"" + extra.front() + "\"";
    return reason;
}

} // namespace

void PrintCliUsageError(bool json, const std::string& reason)
{
    if (!json) {
        PrintUsageError("valdrix-cli", reason);
        return;
    }
    std::printf("%s\n", CliJsonText(TCliJson{{"ok", false}, {"error", reason}}).c_str());
    std::fflush(stdout);
}

std::optional<std::string> UnknownProvider(const std::string& connection)
{
    // Spaces and line breaks do not count, as for the transport factory.
    std::string pairs;
    for (const char c : connection)
        if (c != ' ' && c != '\r' && c != '\n') pairs += c;
    std::string provider;
    if (!TConnectionStringLines(pairs).Find("provider", provider))
        return "the connection string \"" + connection + "\" names no provider (provider=...)";
    TCommunicationInterfaceClass found = nullptr;
    if (!FindProvider(provider, found)) return "unknown provider \"" + provider + "\" in the connection string";
    return std::nullopt;
}

const std::string& TCliArgs::operator[](const std::string& name) const
{
    static const std::string none;
    const auto it = FValues.find(name);
    return it == FValues.end() ? none : it->second;
}

std::optional<int> ParseCliOptions(int argc, const char* const* argv, const std::vector<TCliCommandSyntax>& commands,
                                   TCliOptions& options)
{
    if (const char* connection = std::getenv(CliConnectionVariable); connection && *connection)
        options.Connection = connection;
    CLI::App app("", "valdrix-cli");
    const auto value = [](CLI::App& owner, const std::string& name, std::function<void(const std::string&)> take) {
        return owner.add_option(name)->each(std::move(take))->type_size(1)->expected(1)->multi_option_policy(
            CLI::MultiOptionPolicy::TakeAll);
    };
    value(app, "-c,--connection", [&](const std::string& text) { options.Connection = text; });
    value(app, "-a,--address", [&](const std::string& text) { options.Address = ParseCliAddress(text, "address"); });
    value(app, "--timeout",
          [&](const std::string& text) { options.Timeout = int32_t(ParseCliInt(text, 1, 600000, "time-out")); });
    app.add_flag("--json", options.Json);
    value(app, "--capture", [&](const std::string& text) { options.Capture = text; });
    app.require_subcommand(0, 1);
    for (const TCliCommandSyntax& syntax : commands) {
        CLI::App* command = app.add_subcommand(syntax.Name);
        // Options the command does not know go to the program: "identify --json".
        command->fallthrough();
        const auto store = [&options](const std::string& name) {
            return [&options, name](const std::string& text) { options.Args.Set(name, text); };
        };
        for (const std::string& name : syntax.Required) value(*command, name, store(name))->required();
        for (const std::string& name : syntax.Optional) value(*command, name, store(name));
        for (const std::string& name : syntax.Options) value(*command, name, store(name));
        for (const std::string& name : syntax.Flags)
            command->add_flag_callback(name, [&options, name] { options.Args.Set(name, "1"); });
    }
    const bool json = AsksForJson(argc, argv);
    try {
        const auto report = [&](const std::string& reason) { PrintCliUsageError(json, UsageReason(app, reason)); };
        if (const auto status = ParseCommandLine(app, argc, argv, CliUsageText, report)) return status;
        if (app.get_subcommands().empty()) throw ECliUsage("no command given");
        options.Command = app.get_subcommands().front()->get_name();
    } catch (const ECliUsage& e) {
        PrintCliUsageError(json, e.what());
        return CliExitUsage;
    }
    return std::nullopt;
}

int64_t ParseCliInt(const std::string& text, int64_t min, int64_t max, const std::string& what)
{
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw ECliUsage(what + " must be a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

double ParseCliDouble(const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
        throw ECliUsage(what + " must be a number, not \"" + text + "\"");
    return value;
}

int64_t CliInt(const TCliArgs& args, const std::string& name, int64_t min, int64_t max, int64_t fallback)
{
    return args.Has(name) ? ParseCliInt(args[name], min, max, name) : fallback;
}

std::chrono::milliseconds CliInterval(const TCliArgs& args, std::chrono::milliseconds fallback)
{
    // At most a day between two rounds.
    return std::chrono::milliseconds(CliInt(args, "--interval", 0, 86400000, fallback.count()));
}
