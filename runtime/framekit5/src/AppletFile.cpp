/*
 * Opens an applet file in one pass: reads a bounded head of it, tells a shared object from text by
 * its first bytes, and takes the description from the library's exported function or from the
 * file's own text. Both routes meet at the parser, so the check of the kind holds for both. The
 * failures raised here start with the path.
 */
#include "AppletFile.h"

#include "Failure.h"
#include "framekit5/fk5sim.h"

#include <fstream>

namespace fk5 {

namespace {

constexpr std::streamsize kLargestTextFile = 1 << 20;

bool isSharedObject(const std::string& head)
{
    return head.rfind("\x7f" "ELF", 0) == 0 || head.rfind("MZ", 0) == 0;
}

const char* kindName(AppletKind kind) { return kind == AppletKind::Applet ? "an applet" : "a configuration"; }

} // namespace

AppletFile AppletFile::open(const std::string& path, AppletKind expected)
{
    const auto failure = [&](const std::string& reason) { return Failure(FkErrorAppletFile, path + ": " + reason); };
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw failure("cannot be opened");
    std::string text;
    // One byte more than the limit is requested: a text of exactly 1048576 bytes passes, while a
    // longer one betrays itself without being read whole.
    text.resize(static_cast<std::size_t>(kLargestTextFile) + 1);
    stream.read(text.data(), kLargestTextFile + 1);
    text.resize(static_cast<std::size_t>(stream.gcount()));

    AppletFile file;
    std::string description;
    if (isSharedObject(text)) {
        std::string reason;
        file.dll = NativeLibrary::open(path, reason);
        if (file.dll == nullptr)
            throw failure("the DLL applet does not load: " + reason);
        const auto describe =
            reinterpret_cast<Fk5simAppletDescriptionFunction>(file.dll->symbol(FK5SIM_APPLET_DESCRIPTION_SYMBOL));
        const char* exported = describe != nullptr ? describe() : nullptr;
        if (exported == nullptr)
            throw failure("the DLL applet exports no description");
        description = exported;
        file.dllPath = path;
    } else {
        // The limit holds for texts only; a shared object may be larger, since just its head is
        // inspected here.
        if (text.size() > static_cast<std::size_t>(kLargestTextFile))
            throw failure("is larger than an applet file can be");
        description = std::move(text);
    }
    try {
        file.description = parseAppletDescription(description);
    } catch (const Failure& invalid) {
        // Only the parser's text is kept; the path goes in front of it.
        throw failure(invalid.text);
    }
    if (file.description.kind != expected || (file.dll != nullptr && expected != AppletKind::Applet))
        throw failure(std::string("is not ") + kindName(expected) + " file");
    return file;
}

} // namespace fk5
