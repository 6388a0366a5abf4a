// Writes the bundle's Turtle files from the plug-in descriptions: the
// manifest, one description per plug-in (ports, scale points, latency) and
// its presets. Run at build time, so the files follow the parameter table.
//
//     kestrovan_lv2_ttl <bundle folder> <binary file name>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrovan/timing.h"
#include "lv2/plugin_description.h"

namespace {

using namespace kestrovan;
using namespace kestrovan::lv2;

// Builds each Turtle file as one string in memory, then hands it to a single write. main asks for
// the manifest first, then for each plug-in's description and, where it has presets, its presets
// file. The files refer to each other by URI and file name, so the small helpers that form those
// names are shared between the builders and main; a name formed in two ways would leave a host
// with a dead link. Each file is parsed on its own and therefore starts with this same prefix
// block.
const char* const kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A float as the shortest decimal that reads back as the same float, so a
// host that parses the file gets the effect's value bit for bit.
std::string Number(float value) {
    // Text that already has a point or an exponent passes unchanged; a bare "3" leaves as "3.0".
    std::string s = ShortestFloatText(value);
    // Turtle reads "1" as an integer and "1e-05" as a double; a decimal
    // point makes every value the same kind of number.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Escapes the two characters that would end or alter a Turtle string in plain double quotes, so
// a"b becomes "a\"b". The text must not be null and must hold no raw line break, which such a
// string cannot contain.
std::string Quoted(const char* text) {
    std::string s = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') s += '\\';
        s += *c;
    }
    return s + "\"";
}

// Adds the angle brackets only and escapes nothing, so the argument must already be a valid URI.
std::string Uri(const std::string& uri) { return "<" + uri + ">"; }

// Manifest and Presets both name a preset through this function: the manifest entry and the data
// in the presets file join up only while the URIs are identical. Symbols must therefore be unique
// within a plug-in.
std::string PresetUri(const TPluginDescription& plugin, const TPreset& preset) {
    return std::string(plugin.uri) + kPresetUriSeparator + preset.symbol;
}

// Who answers for the plug-ins and under which licence, as hosts show them
// beside a plug-in's name.
const char* const kMaintainer = "Kestrovan developers";
const char* const kMaintainerMail = "mailto:developers@kestrovan.org";
const char* const kLicence = "http://opensource.org/licenses/MIT";

// The stereo input and output as port groups, each channel designated left
// or right: hosts that build a stereo element from a plug-in (GStreamer's)
// take only plug-ins whose audio ports come in such groups.
std::string GroupUri(const TPluginDescription& plugin, bool input) {
    return std::string(plugin.uri) + (input ? ":in" : ":out");
}

// Used both for the manifest's rdfs:seeAlso and for the file main writes, which keeps the link and
// the file name the same.
std::string PresetsFile(const TPluginDescription& plugin) { return std::string(plugin.fileStem) + "-presets.ttl"; }

// The binary and the description files are written as relative references, which resolve against
// the manifest's own folder, so the bundle can be moved as a whole.
std::string Manifest(const std::string& binary) {
    std::ostringstream out;
    out << kPrefixes;
    for (const TPluginDescription* plugin : kBundlePlugins) {
        out << Uri(plugin->uri) << "\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n    rdfs:seeAlso <"
            << plugin->fileStem << ".ttl> .\n\n";
        // A plug-in without presets gets no entry here, matching main, which then writes no
        // presets file.
        for (int i = 0; i < plugin->presetCount; ++i) {
            const TPreset& preset = plugin->presets[i];
            out << Uri(PresetUri(*plugin, preset)) << "\n    a pset:Preset ;\n    lv2:appliesTo "
                << Uri(plugin->uri) << " ;\n    rdfs:label " << Quoted(preset.name) << " ;\n    rdfs:seeAlso <"
                << PresetsFile(*plugin) << "> .\n\n";
        }
    }
    return out.str();
}

// Writes only the inside of a port's brackets; Description opens and closes them. The index must
// be the one TPluginInstance::ConnectPort decodes, or the host would connect its value to another
// control.
void ControlPort(std::ostringstream& out, const TControlPort& control, std::uint32_t index) {
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << Quoted(control.symbol) << " ;\n"
        << "        lv2:name " << Quoted(control.name) << " ;\n"
        << "        lv2:default " << Number(control.defaultValue) << " ;\n"
        << "        lv2:minimum " << Number(control.minimum) << " ;\n"
        << "        lv2:maximum " << Number(control.maximum);
    // lv2:maximum ends without a semicolon, so each optional property starts with one. The unit is
    // appended to the units: prefix and must be a name from that vocabulary.
    if (control.unit != nullptr) out << " ;\n        units:unit units:" << control.unit;
    switch (control.kind) {
    case TControlKind::Toggle:
        out << " ;\n        lv2:portProperty lv2:toggled";
        break;
    case TControlKind::Enumeration:
        // The predicate is written before the loop, so an enumeration needs at least one entry to
        // give valid Turtle.
        out << " ;\n        lv2:portProperty lv2:enumeration ;\n        lv2:scalePoint";
        for (int e = 0; e < control.entries.count; ++e) {
            // A comma goes before each entry but the first. The value is what the host sends to
            // the port for that entry, so it comes from EntryToValue, not from the bare index.
            out << (e == 0 ? " [\n" : " , [\n") << "            rdfs:label " << Quoted(control.entries[e])
                << " ;\n            rdf:value " << Number(EntryToValue(e, control.entries.count))
                << "\n        ]";
        }
        break;
    case TControlKind::Continuous:
        break;
    }
    out << "\n";
}

std::string Description(const TPluginDescription& plugin) {
    std::ostringstream out;
    out << kPrefixes;
    // The options feature is optional because TPluginInstance::Create falls back to its own piece
    // length when the host gives none.
    out << Uri(plugin.uri) << "\n"
        << "    a lv2:SpectralPlugin , doap:Project ;\n"
        << "    doap:name " << Quoted(plugin.name) << " ;\n"
        << "    rdfs:comment " << Quoted(plugin.comment) << " ;\n"
        << "    doap:license " << Uri(kLicence) << " ;\n"
        << "    doap:maintainer [\n        a foaf:Organization ;\n        foaf:name " << Quoted(kMaintainer)
        << " ;\n        foaf:mbox " << Uri(kMaintainerMail) << "\n    ] ;\n"
        << "    pg:mainInput " << Uri(GroupUri(plugin, true)) << " ;\n"
        << "    pg:mainOutput " << Uri(GroupUri(plugin, false)) << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , opts:options ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength ;\n"
        << "    lv2:port [\n";
    // The position in kAudioPorts is the port index itself, so the table's order must agree with
    // the kAudioIn and kAudioOut constants that ConnectPort uses.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const TAudioPortInfo& audio = kAudioPorts[i];
        out << "        a " << (audio.input ? "lv2:InputPort" : "lv2:OutputPort") << " , lv2:AudioPort ;\n"
            << "        lv2:index " << i << " ;\n"
            << "        lv2:symbol " << Quoted(audio.symbol) << " ;\n"
            << "        lv2:name " << Quoted(audio.name) << " ;\n"
            << "        pg:group " << Uri(GroupUri(plugin, audio.input)) << " ;\n"
            << "        lv2:designation "
            << (i == kAudioInLeft || i == kAudioOutLeft ? "pg:left" : "pg:right") << "\n    ] , [\n";
    }
    // Each port's closing text also opens the next port's bracket. That works without a check for
    // the last one because the latency port always follows, even when there are no controls.
    for (int c = 0; c < plugin.controlCount; ++c) {
        ControlPort(out, plugin.controls[c], ControlPortIndex(c));
        out << "    ] , [\n";
    }
    // Closes the port list and ends the plug-in's statement, so it must stay the last port
    // written. Run stores the effect's latency here on each call.
    out << "        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << LatencyPortIndex(plugin) << " ;\n"
        << "        lv2:symbol " << Quoted(kLatencySymbol) << " ;\n"
        << "        lv2:name " << Quoted(kLatencyName) << " ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
        << "        units:unit units:frame ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum " << timing::MaxLatency() << "\n"
        << "    ] .\n";
    // The groups are subjects of their own, written after the plug-in's statement has ended.
    // GroupUri gives them the same URIs that the ports and the main input and output refer to.
    for (const bool input : {true, false}) {
        out << "\n" << Uri(GroupUri(plugin, input)) << "\n    a " << (input ? "pg:InputGroup" : "pg:OutputGroup")
            << " , pg:StereoGroup ;\n    lv2:symbol " << Quoted(input ? "in" : "out") << " ;\n    rdfs:label "
            << Quoted(input ? "Input" : "Output") << " .\n";
    }
    return out.str();
}

std::string Presets(const TPluginDescription& plugin) {
    std::ostringstream out;
    out << kPrefixes;
    for (int i = 0; i < plugin.presetCount; ++i) {
        const TPreset& preset = plugin.presets[i];
        float values[kParameterCount];
        // Fills one value per parameter, in the order of plugin.controls, as the loop below pairs
        // values[p] with controls[p]. The plug-in must therefore have at least kParameterCount
        // controls; later ones get no value from a preset.
        PresetControlValues(plugin, preset, values);
        out << Uri(PresetUri(plugin, preset)) << "\n    a pset:Preset ;\n    lv2:appliesTo " << Uri(plugin.uri)
            << " ;\n    rdfs:label " << Quoted(preset.name) << " ;\n    rdfs:comment " << Quoted(preset.description)
            << " ;\n    lv2:port";
        for (int p = 0; p < kParameterCount; ++p) {
            out << (p == 0 ? " [\n" : " , [\n") << "        lv2:symbol " << Quoted(plugin.controls[p].symbol)
                << " ;\n        pset:value " << Number(values[p]) << "\n    ]";
        }
        out << " .\n\n";
    }
    return out.str();
}

// Replaces an existing file. Binary mode keeps the line ends as "\n" on Windows too, so the output
// is the same on each platform.
bool Write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the test flushes the buffer, so a full disk is reported as well as a failed
    // open.
    file.close();
    if (!file) {
        std::fprintf(stderr, "kestrovan_lv2_ttl: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when a file could not be written and 0 otherwise, so a build
// step can stop on failure. The folder must already exist, since opening a file does not create
// it.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrovan_lv2_ttl <bundle folder> <binary file name>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = Write(folder + "manifest.ttl", Manifest(argv[2]));
    for (const TPluginDescription* plugin : kBundlePlugins) {
        // Write stands to the left of && so that it runs even after an earlier failure; with ok
        // first, the remaining files would be skipped and their errors not shown.
        ok = Write(folder + plugin->fileStem + ".ttl", Description(*plugin)) && ok;
        if (plugin->presetCount > 0) ok = Write(folder + PresetsFile(*plugin), Presets(*plugin)) && ok;
    }
    return ok ? 0 : 1;
}
