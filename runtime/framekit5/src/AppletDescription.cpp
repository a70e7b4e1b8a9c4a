/*
 * Turns the text of an applet or configuration description into an AppletDescription in two
 * passes. The first pass walks the lines, strips comments and hands each line to the kind, section
 * or key handler, which stores values according to the section open at that moment. The second
 * pass, finish(), runs the checks that need the whole text and converts the collected parameters.
 * The parser's own failures carry FkErrorAppletFile and the number held in line_, so the second
 * pass sets line_ back to a section's header before it checks that section. A Parser serves one
 * text, since parse() moves the result out.
 */
#include "AppletDescription.h"

#include "BuiltInParameters.h"
#include "Failure.h"
#include "framekit5/framekit5.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

namespace fk5 {

namespace {

// The ids that the "unavailable" key accepts; another id makes the text invalid. The failure
// message in setAppletKey spells out the same numbers, so change both together.
constexpr std::int32_t kHidableParameters[] = {FkParamDmaCount, FkParamCameraPortCount, FkParamProcessCount,
                                               FkParamDmaId, FkParamCameraIndex};
// Inclusive upper limit for "frame-rate"; the message in finish() prints it as an int, so keep it
// a whole number.
constexpr double kHighestFrameRate = 10000;

std::string_view trim(std::string_view text)
{
    // '\r' counts as blank, so lines that end in "\r\n" read the same as lines that end in "\n".
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Items separated by commas or blanks.
std::vector<std::string_view> splitList(std::string_view text)
{
    std::vector<std::string_view> items;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = std::min(text.find_first_of(", \t", begin), text.size());
        // Neighbouring separators give empty pieces, which are dropped: "0, 1" is cut at the comma
        // and again at the blank, and yields just "0" and "1". An empty text yields an empty list,
        // not a failure.
        if (end > begin)
            items.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return items;
}

// The text in single quotes. Built by appending: GCC 12 misreads "'" + std::string as an
// overlapping copy (-Wrestrict) once it is inlined.
std::string quoted(std::string_view text)
{
    std::string result(1, '\'');
    result.append(text);
    result += '\'';
    return result;
}

// Succeeds only when from_chars consumes the whole text, so "12px", "+5" and an empty text give
// nullopt, as do values out of range for Number and a minus sign for an unsigned type.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty())
        return std::nullopt;
    return value;
}

// Reads the text line by line; each failure names its line.
class Parser {
public:
    // Keeps a view, not a copy: the text must outlive the parser.
    explicit Parser(std::string_view text) : text_(text) {}

    AppletDescription parse();

private:
    enum class SectionKind { Applet, Process, Dma, Parameter };
    // Keys of one [parameter] section as written. They may come in any order and "value" can't be
    // converted before "type" is known, so conversion waits for makeParameter; an empty optional
    // means the key was not given.
    struct RawParameter {
        std::string name;
        std::optional<std::int32_t> id;
        std::optional<std::int32_t> type;
        std::optional<std::string> value;
        std::optional<std::string> entries;
        int line;
    };

    // Reports whatever line_ holds at the moment, so a check made after the reading loop must set
    // line_ first if it is to name a particular line. It never returns, which lets callers go on
    // without an else branch.
    [[noreturn]] void fail(const std::string& message) const
    {
        throw Failure(FkErrorAppletFile, "line " + std::to_string(line_) + ": " + message);
    }
    template <typename Number>
    Number number(std::string_view text) const
    {
        const auto value = parseNumber<Number>(text);
        if (!value)
            fail(quoted(text) + " is not a number of the expected kind");
        return *value;
    }
    template <typename Number>
    std::vector<Number> numbers(std::string_view text) const
    {
        std::vector<Number> values;
        for (std::string_view item : splitList(text))
            values.push_back(number<Number>(item));
        return values;
    }

    void readKind(std::string_view line);
    void openSection(std::string_view header);
    void setKey(std::string_view key, std::string_view value);
    void setAppletKey(std::string_view key, std::string_view value);
    void setProcessKey(std::string_view key, std::string_view value);
    void setDmaKey(std::string_view key, std::string_view value);
    void setParameterKey(std::string_view key, std::string_view value);
    void finish();
    ExtraParameter makeParameter(const RawParameter& raw);
    std::vector<EnumEntry> parseEntries(std::string_view text);

    std::string_view text_;
    int line_ = 0;
    bool kindRead_ = false;
    // No header opens the applet section: its keys are those that stand before the first '[...]'
    // line.
    SectionKind section_ = SectionKind::Applet;
    // Belongs to the open process or dma section; parameter sections leave it unchanged and work
    // on parameters_.back().
    std::uint32_t sectionNumber_ = 0;
    std::set<std::string> keysOfSection_;
    AppletDescription description_;
    // Ordered by number, so sections may stand in any order in the text while finish() still meets
    // them ascending.
    std::map<std::uint32_t, ProcessSetup> processes_;
    // Header line of each [dma] section, kept so that range checks in finish() can name it.
    // Channels listed only by a process have no entry.
    std::map<std::uint32_t, int> dmaSectionLines_;
    std::vector<RawParameter> parameters_;
};

AppletDescription Parser::parse()
{
    std::size_t begin = 0;
    // The condition includes begin == size, where substr is still valid and gives an empty line;
    // the step to end + 1 then ends the loop.
    while (begin <= text_.size()) {
        const std::size_t end = std::min(text_.find('\n', begin), text_.size());
        ++line_;
        std::string_view line = text_.substr(begin, end - begin);
        // '#' starts a comment anywhere in a line, so no value can contain one.
        line = trim(line.substr(0, line.find('#')));
        begin = end + 1;
        if (line.empty())
            continue;
        if (!kindRead_)
            readKind(line);
        else if (line.front() == '[')
            openSection(line);
        else {
            // Only the first '=' splits the line: "entries = Off=0, On=1" gives the key "entries"
            // and the value "Off=0, On=1".
            const auto equals = line.find('=');
            if (equals == std::string_view::npos)
                fail("expected 'key = value' or '[section]'");
            setKey(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
        }
    }
    if (!kindRead_)
        fail("the text is empty; it begins with 'framekit5 applet 1' or 'framekit5 configuration 1'");
    finish();
    // The explicit move is needed because a member, unlike a local variable, would be copied on
    // return.
    return std::move(description_);
}

void Parser::readKind(std::string_view line)
{
    if (line == "framekit5 applet 1")
        description_.kind = AppletKind::Applet;
    else if (line == "framekit5 configuration 1")
        description_.kind = AppletKind::Configuration;
    else
        fail("the first line is 'framekit5 applet 1' or 'framekit5 configuration 1'");
    kindRead_ = true;
}

void Parser::openSection(std::string_view header)
{
    if (header.back() != ']')
        fail("a section header ends with ']'");
    // The header starts with '[' and ends with ']', so it has at least two characters and size() -
    // 2 can't wrap around.
    const std::string_view inner = trim(header.substr(1, header.size() - 2));
    const auto blank = inner.find(' ');
    const std::string_view kind = inner.substr(0, blank);
    // For "[dma 1]" the kind is "dma" and the argument "1". A header without a number leaves the
    // argument empty, which number() refuses for process and dma.
    const std::string_view argument = blank == std::string_view::npos ? std::string_view() : trim(inner.substr(blank));
    // Repeated keys are refused per section, so "width" may appear once in each [dma] section.
    keysOfSection_.clear();
    if (kind == "process") {
        section_ = SectionKind::Process;
        sectionNumber_ = number<std::uint32_t>(argument);
        if (!processes_.try_emplace(sectionNumber_).second)
            fail("process " + std::string(argument) + " is described twice");
    } else if (kind == "dma") {
        section_ = SectionKind::Dma;
        sectionNumber_ = number<std::uint32_t>(argument);
        // Creates the channel with the defaults of its setup, which stay in force for keys that
        // the section leaves out.
        if (!description_.dmaChannels.try_emplace(sectionNumber_).second)
            fail("DMA channel " + std::string(argument) + " is described twice");
        dmaSectionLines_[sectionNumber_] = line_;
    } else if (kind == "parameter") {
        section_ = SectionKind::Parameter;
        if (argument.empty())
            fail("a parameter section names its parameter: [parameter <name>]");
        // Repeated parameter names are not noticed here but in finish().
        parameters_.push_back(RawParameter{std::string(argument), {}, {}, {}, {}, line_});
    } else {
        fail("unknown section '" + std::string(kind) + "' (process, dma, parameter)");
    }
}

void Parser::setKey(std::string_view key, std::string_view value)
{
    if (!keysOfSection_.insert(std::string(key)).second)
        fail(quoted(key) + " is given twice");
    switch (section_) {
    case SectionKind::Applet: setAppletKey(key, value); break;
    case SectionKind::Process: setProcessKey(key, value); break;
    case SectionKind::Dma: setDmaKey(key, value); break;
    case SectionKind::Parameter: setParameterKey(key, value); break;
    }
}

void Parser::setAppletKey(std::string_view key, std::string_view value)
{
    if (key == "name") {
        description_.name = value;
    } else if (key == "unavailable") {
        for (std::int32_t id : numbers<std::int32_t>(value)) {
            if (std::find(std::begin(kHidableParameters), std::end(kHidableParameters), id) ==
                std::end(kHidableParameters))
                fail("parameter " + std::to_string(id) + " cannot be unavailable (3050, 3060, 3070, 3080, 3090)");
            description_.unavailable.insert(id);
        }
    } else {
        fail("unknown applet key '" + std::string(key) + "' (name, unavailable)");
    }
}

void Parser::setProcessKey(std::string_view key, std::string_view value)
{
    // openSection has already created this entry, so the lookup adds none; the same holds for the
    // channel in setDmaKey.
    ProcessSetup& process = processes_[sectionNumber_];
    if (key == "dma")
        process.dmaIds = numbers<std::uint32_t>(value);
    else if (key == "camera-ports")
        process.cameraIndices = numbers<std::int32_t>(value);
    else
        fail("unknown process key '" + std::string(key) + "' (dma, camera-ports)");
}

void Parser::setDmaKey(std::string_view key, std::string_view value)
{
    DmaChannelSetup& dma = description_.dmaChannels[sectionNumber_];
    if (key == "width")
        dma.width = number<std::uint32_t>(value);
    else if (key == "height")
        dma.height = number<std::uint32_t>(value);
    else if (key == "x-offset")
        dma.xOffset = number<std::uint32_t>(value);
    else if (key == "y-offset")
        dma.yOffset = number<std::uint32_t>(value);
    else if (key == "max-width")
        dma.maxWidth = number<std::uint32_t>(value);
    else if (key == "max-height")
        dma.maxHeight = number<std::uint32_t>(value);
    else if (key == "format")
        dma.format = number<std::int32_t>(value);
    else if (key == "frame-rate")
        dma.frameRate = number<double>(value);
    else
        fail("unknown dma key '" + std::string(key) +
             "' (width, height, x-offset, y-offset, max-width, max-height, format, frame-rate)");
}

void Parser::setParameterKey(std::string_view key, std::string_view value)
{
    RawParameter& parameter = parameters_.back();
    if (key == "id")
        parameter.id = number<std::int32_t>(value);
    else if (key == "type")
        parameter.type = number<std::int32_t>(value);
    else if (key == "value")
        parameter.value = std::string(value);
    else if (key == "entries")
        parameter.entries = std::string(value);
    else
        fail("unknown parameter key '" + std::string(key) + "' (id, type, value, entries)");
}

// Reads "Off=0, On=1" as two entries in text order. A trailing comma is accepted, because the loop
// ends there, but an empty item between two commas fails.
std::vector<EnumEntry> Parser::parseEntries(std::string_view text)
{
    std::vector<EnumEntry> entries;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view item = trim(text.substr(begin, end - begin));
        const auto equals = item.find('=');
        if (equals == std::string_view::npos || trim(item.substr(0, equals)).empty())
            fail("an entry reads <name>=<value>");
        const auto value = number<std::int32_t>(trim(item.substr(equals + 1)));
        // Fk_getParameterProperty hands entries out as a list closed by the value -1, so a reader
        // would take such an entry for the end.
        if (value == -1)
            fail("-1 ends the entry list and is no entry's value");
        entries.push_back(EnumEntry{std::string(trim(item.substr(0, equals))), value});
        begin = end + 1;
    }
    return entries;
}

ExtraParameter Parser::makeParameter(const RawParameter& raw)
{
    // Runs after the last line was read, so failures below point at the section header, not at the
    // key concerned.
    line_ = raw.line;
    if (!raw.id || !raw.type)
        fail("parameter '" + raw.name + "' needs an id and a type");
    if (!ParameterValue::isKnownType(*raw.type))
        fail("type " + std::to_string(*raw.type) + " is no parameter type (1 to 7)");
    // Ids and names are both looked up, since callers can reach a parameter by either.
    if (findBuiltInParameter(*raw.id) != nullptr || findBuiltInParameter(raw.name) != nullptr)
        fail("parameter '" + raw.name + "' takes the id or the name of a built-in parameter");
    // Starting value of a parameter without a "value" key, converted by the same parse call as a
    // given one.
    const std::string defaultText = *raw.type == FkTypeString ? "" : "0";
    ExtraParameter parameter{raw.name, *raw.id, ParameterValue::parse(*raw.type, defaultText), {}};
    if (raw.value) {
        try {
            parameter.initial = ParameterValue::parse(*raw.type, *raw.value);
        } catch (const Failure& failure) {
            // Rethrown through fail() to put the line number in front and to report
            // FkErrorAppletFile whatever code the conversion used.
            fail(failure.text);
        }
    }
    if (raw.entries) {
        if (!ParameterValue::isIntegerType(*raw.type))
            fail("only integer parameters have entries");
        parameter.entries = parseEntries(*raw.entries);
    }
    return parameter;
}

void Parser::finish()
{
    std::uint32_t expected = 0;
    for (auto& [index, process] : processes_) {
        // Keys arrive ascending, so a gap shows at once: with processes 0 and 2, the second round
        // expects 1 and meets 2. Positions in the resulting vector therefore equal the process
        // numbers.
        if (index != expected++)
            fail("the processes are numbered 0, 1, ... without gaps");
        description_.processes.push_back(std::move(process));
    }
    if (description_.processes.empty())
        fail("an applet has at least one [process 0]");
    std::set<std::uint32_t> listed;
    for (const ProcessSetup& process : description_.processes)
        for (std::uint32_t id : process.dmaIds) {
            // An id repeated within one process is refused here as well.
            if (!listed.insert(id).second)
                fail("DMA id " + std::to_string(id) + " belongs to two processes");
            // A DMA id without a [dma] section gets a channel with default settings; an existing
            // channel is left as it is. This must come before the loop below, so that these
            // channels are checked too.
            description_.dmaChannels.try_emplace(id);
        }
    for (const auto& [id, dma] : description_.dmaChannels) {
        // A channel without its own section keeps the line number that was set before it.
        line_ = dmaSectionLines_.count(id) != 0 ? dmaSectionLines_[id] : line_;
        if (listed.count(id) == 0)
            fail("DMA channel " + std::to_string(id) + " belongs to no process");
        if (dma.width < 1 || dma.width > dma.maxWidth || dma.height < 1 || dma.height > dma.maxHeight)
            fail("width and height lie in 1 to max-width and max-height");
        if (dma.xOffset >= dma.maxWidth || dma.yOffset >= dma.maxHeight)
            fail("the offsets lie below max-width and max-height");
        // Written as a negated range because from_chars accepts "nan": both comparisons are then
        // false and the value is refused. A rate of 0 is allowed and means that free-run delivers
        // no pictures.
        if (!(dma.frameRate >= 0 && dma.frameRate <= kHighestFrameRate))
            fail("the frame rate lies in 0 to " + std::to_string(static_cast<int>(kHighestFrameRate)));
    }
    std::set<std::int32_t> ids;
    std::set<std::string> names;
    for (const RawParameter& raw : parameters_) {
        ExtraParameter parameter = makeParameter(raw);
        // makeParameter left line_ at this parameter's header, so the failure names the later of
        // the two sections.
        if (!ids.insert(parameter.id).second || !names.insert(parameter.name).second)
            fail("parameter '" + parameter.name + "' repeats the id or the name of another parameter");
        description_.parameters.push_back(std::move(parameter));
    }
}

} // namespace

// The temporary Parser lives until the end of the full expression, so the caller's text needs to
// stay valid only during the call.
AppletDescription parseAppletDescription(std::string_view text) { return Parser(text).parse(); }

} // namespace fk5
