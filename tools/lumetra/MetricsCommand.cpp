// lumetra metrics: the display metrics and shared settings that the kit derives from a given
// screen and shared settings key.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Args.h"
#include "Json.h"
#include "Commands.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/TextConv.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickTimers.h"

namespace lumetra {

// The ranges quoted in this text are typed by hand and repeat the limits that RunMetrics passes to
// ParsePair and ParseInteger, so a changed limit has to be changed in both places.
const char* const MetricsHelp =
    "usage: lumetra metrics [--reg \"NAME=VALUE\" ...] [--screen WxH] [--ppi N] [--raw-dpi XxY]\n"
    "                       [--dpi-aware 0|1] [--refresh HZ] [--composition 0|1]\n\n"
    "Initialises the display metrics under the given screen and shared settings and prints them as\n"
    "one JSON object:\n"
    "  {\"Default\":M,\"Main\":M,\"Popup\":M,\"Toolbar\":M,\"Rounded\":M,\"FancyAnimations\":N,\n"
    "   \"SmoothingFactor\":N,\"MenuTransparency\":B,\"DragThreshold\":N,\"PPIFlags\":N,\n"
    "   \"CursorsPPISetting\":N,\"ScalingWarning\":S,\"MonitorPPI\":N,\"DisplayFrameInterval\":N}\n"
    "  M = {\"PPI\",\"Scale\",\"InvScale\",\"TruePPI\",\"TrueScale\",\"LineWidth\",\"ThinLineWidth\",\n"
    "       \"StrokeScale\",\"HalfStroke\",\"IntScale\"}\n"
    "The registry starts empty apart from the --reg values; the screen starts from its defaults.\n\n"
    "  --reg \"NAME=VALUE\"  integer value NAME under HKEY_CURRENT_USER\\Software\\Ormwell\\Shared\\General;\n"
    "                     VALUE a signed 32-bit whole number, decimal or 0x hex; may repeat\n"
    "  --screen WxH       virtual desktop size (1 to 1000000 each; default 1920x1080)\n"
    "  --ppi N            logical pixels per inch (1 to 1000000; default 96)\n"
    "  --raw-dpi XxY      raw resolution of the first monitor (0 to 4294967295 each); without it\n"
    "                     the query is unavailable\n"
    "  --dpi-aware 0|1    whether the process is DPI-aware (default 1)\n"
    "  --refresh HZ       display refresh rate (1 to 2147483647; default 60)\n"
    "  --composition 0|1  desktop composition on or off (default 1)\n";

namespace {

// Upper bound for the width, the height and the logical resolution. It fits in int32_t, so the
// casts in RunMetrics lose nothing.
constexpr int64_t MaxScreenValue = 1000000;

// Splits at the first x of either case and holds both halves to the same range: "2560x1440" splits
// at index 4 into 2560 and 1440. A text with no x, or with nothing before it, is refused here; the
// second half, even an empty one, is left to ParseInteger to judge.
std::pair<int64_t, int64_t> ParsePair(std::string_view Text, int64_t Lo, int64_t Hi, std::string_view What) {
    const size_t x = Text.find_first_of("xX");
    if (x == std::string_view::npos || x == 0)
        throw EUsage(std::string(What) + ": expected AxB, got \"" + std::string(Text) + "\"");
    return {ParseInteger(Text.substr(0, x), Lo, Hi, What), ParseInteger(Text.substr(x + 1), Lo, Hi, What)};
}

// Compares the whole text, so "true", "01" and an empty value are all refused rather than taken as
// on or off.
bool ParseSwitch(std::string_view Text, std::string_view What) {
    if (Text == "0") return false;
    if (Text == "1") return true;
    throw EUsage(std::string(What) + ": expected 0 or 1, got \"" + std::string(Text) + "\"");
}

// Appends one M object on a single line. The member written with First opens the brace and the
// others lead with a comma, so First has to stay on whichever member comes first.
void AppendMetrics(std::string& Out, const uikit::TDispMetrics& M) {
    auto integer = [&](const char* Name, int32_t V, bool First = false) {
        Out += First ? "{\"" : ",\"";
        Out += Name;
        Out += "\":" + std::to_string(V);
    };
    // Has no First parameter, so a real member can follow another one but cannot open the object.
    auto real = [&](const char* Name, float V) {
        Out += ",\"";
        Out += Name;
        Out += "\":";
        AppendJsonFloat(Out, V);
    };
    integer("PPI", M.PPI, true);
    real("Scale", M.Scale);
    real("InvScale", M.InvScale);
    integer("TruePPI", M.TruePPI);
    real("TrueScale", M.TrueScale);
    integer("LineWidth", M.LineWidth);
    integer("ThinLineWidth", M.ThinLineWidth);
    real("StrokeScale", M.StrokeScale);
    real("HalfStroke", M.HalfStroke);
    integer("IntScale", M.IntScale);
    Out += '}';
}

// Reads the kit's globals as they stand, so it has to run after InitDispMetrics. The five metrics
// pointers are dereferenced without a test.
std::string MetricsJson() {
    std::string out = "{\n";
    // Built anew on each call, not static, so it takes the pointers as they are after this run's
    // initialisation.
    const std::pair<const char*, const uikit::TDispMetrics*> objects[] = {
        {"Default", uikit::DefaultMetrics}, {"Main", uikit::MainMetrics},       {"Popup", uikit::PopupMetrics},
        {"Toolbar", uikit::ToolbarMetrics}, {"Rounded", uikit::RoundedMetrics},
    };
    for (const auto& [name, metrics] : objects) {
        out += "  \"";
        out += name;
        out += "\": ";
        AppendMetrics(out, *metrics);
        // The comma follows the last object too, because the single fields below continue the same
        // JSON object.
        out += ",\n";
    }
    // Value goes in as it is and must already be JSON text: numbers and true or false need nothing
    // more, but a string has to be quoted by the caller first. Last leaves out the comma.
    auto field = [&](const char* Name, const std::string& Value, bool Last = false) {
        out += "  \"";
        out += Name;
        out += "\": " + Value + (Last ? "\n" : ",\n");
    };
    field("FancyAnimations", std::to_string(uikit::FancyAnimations));
    field("SmoothingFactor", std::to_string(uikit::SmoothingFactor));
    field("MenuTransparency", uikit::MenuTransparency ? "true" : "false");
    field("DragThreshold", std::to_string(uikit::DragThreshold));
    field("PPIFlags", std::to_string(uikit::PPIFlags));
    field("CursorsPPISetting", std::to_string(uikit::CursorsPPISetting));
    // The warning is UTF-16 in the kit; it is converted to UTF-8 and made into a complete JSON
    // string here, since field adds no quotes.
    std::string warning;
    AppendJsonString(warning, platform::Utf16ToUtf8(uikit::ScalingWarning));
    field("ScalingWarning", warning);
    field("MonitorPPI", std::to_string(uikit::MonitorPPI));
    // A field added after this one has to take over the true argument, or the JSON would lack a
    // comma here.
    field("DisplayFrameInterval", std::to_string(uikit::DisplayFrameInterval(0)), true);
    out += "}\n";
    return out;
}

}  // namespace

// Reads every option before it touches the kit, the screen or the registry, so a bad option throws
// with nothing changed or printed. A repeated option replaces its earlier value, except --reg,
// which adds to a list.
int RunMetrics(int Argc, char** Argv, int First) {
    platform::TScreenSettings screen;  // the defaults
    std::vector<std::pair<std::string, int32_t>> values;
    TArgs args(Argc, Argv, First);
    while (!args.Done()) {
        if (!args.IsOption()) throw EUsage("unexpected argument \"" + args.Next() + "\"");
        const std::string option = args.Next();
        if (option == "--reg") {
            const std::string item = args.Value(option);
            // Value names may hold "=", the number never does.
            const size_t eq = item.rfind('=');
            if (eq == std::string::npos) throw EUsage("--reg: expected NAME=VALUE, got \"" + item + "\"");
            // With "A=B=5" the last "=" is at index 3, giving the name "A=B" and the value 5. The
            // range passed to ParseInteger is that of int32_t, so the cast keeps the value.
            values.emplace_back(item.substr(0, eq),
                                int32_t(ParseInteger(std::string_view(item).substr(eq + 1), INT32_MIN, INT32_MAX,
                                                     "--reg " + item.substr(0, eq))));
        } else if (option == "--screen") {
            const auto [w, h] = ParsePair(args.Value(option), 1, MaxScreenValue, option);
            screen.DesktopWidth = int32_t(w);
            screen.DesktopHeight = int32_t(h);
        } else if (option == "--ppi") {
            screen.PixelsPerInch = int32_t(ParseInteger(args.Value(option), 1, MaxScreenValue, option));
        } else if (option == "--raw-dpi") {
            // Parsed as 64-bit numbers, so the whole uint32_t range passes through unharmed. Zero
            // is allowed here, unlike for --screen.
            const auto [x, y] = ParsePair(args.Value(option), 0, UINT32_MAX, option);
            screen.HasRawDpiQuery = true;
            // at() needs the default settings to hold at least one monitor; with an empty list it
            // would throw instead of writing out of bounds.
            screen.Monitors.at(0).RawDpiX = uint32_t(x);
            screen.Monitors.at(0).RawDpiY = uint32_t(y);
        } else if (option == "--dpi-aware") {
            screen.DPIAware = ParseSwitch(args.Value(option), option);
        } else if (option == "--refresh") {
            // The rate is held twice, as a whole number and as a fraction, and both are set so
            // that they agree: 144 gives 144 and 144/1.
            const int32_t hz = int32_t(ParseInteger(args.Value(option), 1, INT32_MAX, option));
            screen.DisplayFrequency = hz;
            screen.RefreshNumerator = uint32_t(hz);
            screen.RefreshDenominator = 1;
        } else if (option == "--composition") {
            screen.CompositionEnabled = ParseSwitch(args.Value(option), option);
        } else {
            throw EUsage("unknown option " + option);
        }
    }

    // Start over from this run's facts alone, whatever the library's start-up found.
    uikit::FinalizeDispMetrics();
    // The screen and the registry values must both be in place before InitDispMetrics, which
    // derives the metrics from them.
    platform::SetScreenSettings(screen);
    // Drops what start-up loaded from the registry file, so that only the --reg values written
    // next can affect the result.
    platform::RegClear();
    for (const auto& [name, value] : values)
        platform::RegWriteInteger(platform::THive::CurrentUser, uikit::SharedSettingsKey, name, value);
    uikit::InitDispMetrics();
    const std::string json = MetricsJson();
    std::fputs(json.c_str(), stdout);
    // A failed flush gives 1, not 2, on purpose of the caller's check: Finish in main.cpp skips
    // only status 2, so it tests stdout again, prints the error line and turns the status into 2.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace lumetra
