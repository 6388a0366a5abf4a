// Writes the help page Kestrovan.htm (the help file the effect registers,
// for people who use a screen reader) and the manual page kestrovan.1 into
// the folder given. What comes from the effect (control names, entries,
// defaults, the presets, the tool's options) is taken from the public
// tables, so the pages cannot drift from the editor and the tool; the words
// around it are written here.
//
// Usage: kestrovan_help_pages FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"
#include "kestrovan/timing.h"
#include "tools/command_line/usage.h"

namespace kestrovan::help {

namespace {

// What to know about the LV2 plug-in in each host, as the host section of
// the help page lists it.
struct THostNote {
    // Printed in front of the note as "host: note". HelpPage lists the notes in the order of this
    // table.
    const char* host;
    // Plain text, not markup: HelpPage fills the @ marks and then escapes the whole string, so a
    // tag written here would show up as text on the page.
    const char* note;
};

// Two marks can stand in a note. @DELAY@ is replaced wherever it occurs, while @ECASOUND@ is
// replaced once per note. The numbers written out in the notes, such as the 17 values for
// ecasound, are not taken from the tables and have to be changed by hand when a control is added
// or removed.
constexpr THostNote kHostNotes[] = {
    {"Ardour",
     "Ardour lists the entries of a list sorted by their text, not in the editor's order (Ab2, Ab3, C2 and "
     "so on for Track Low; 0, 3Pi/8, 3Pi/16 and so on for Phase Window). The entry it shows is the one in "
     "force. Ardour makes up for the delay, but the first @DELAY@ of a region that starts at the very "
     "beginning of the session come out silent: start the region a little later, or put a moment of silence "
     "before it."},
    {"Audacity",
     "Audacity 3.2 does not make up for the delay of any LV2 plug-in: the result comes about @DELAY@ "
     "late and as much of the end is lost. Process files with the kestrovan command-line tool instead, which "
     "makes up for it; or add that much silence at the end of the selection before you apply the effect, "
     "and delete that much of the start of the result afterwards. Audacity may also read a list as another "
     "entry than the one in force when the dialog opens or after a preset, because it takes the entries in "
     "an order of its own; what it applies is right. Choose each list's entry yourself to hear the setting "
     "that is used."},
    {"GStreamer",
     "GStreamer offers the plug-in as the element urn-kestrovan-lv2-kestrovan. It starts every check box "
     "off, so add enable-center-channel-method=true to the element, and it does not make up for the "
     "delay."},
    {"ecasound",
     "ecasound sets every control you do not give it to 0, which means a gain of -20 dB and both methods "
     "off. Give all 17 values in order, the 16 controls and then Vocal Balance; at the defaults: "
     "@ECASOUND@. ecasound does not make up for the delay either."},
    {"PipeWire",
     "The package ships two PipeWire configurations in /usr/share/kestrovan/pipewire: kestrovan-remove.conf "
     "and, for speech over music, kestrovan-isolate.conf. Copy one into ~/.config/pipewire/pipewire.conf.d, "
     "restart PipeWire (systemctl --user restart pipewire) and choose the output Kestrovan: vocal removed "
     "(or voice isolated) for every program, or type pactl set-default-sink kestrovan_remove. The sound "
     "then comes about @DELAY@ late."},
};

// ecasound's effect option with every control at the LV2 plug-in's
// default: a list at the entry the editor shows for the effect's default,
// Vocal Balance at 0.
std::string EcasoundDefaults() {
    // ecasound takes the values by position, so the rows of kParameters have to come in the order
    // of the plug-in's controls.
    std::string option = "-elv2:urn:kestrovan:lv2:kestrovan";
    for (const TParameterInfo& p : kParameters) {
        // A switch passes its default on as it is. For the other kinds the default goes to an
        // entry index and back, so the number printed is the value of an entry even where the
        // table's default lies between two of them.
        const float value = p.kind == ParameterKind::Switch
                                ? p.defaultValue
                                : EntryToValue(ValueToEntry(p.defaultValue, p.entries.count), p.entries.count);
        // The comma goes in front of each value, since the plug-in's name already stands before
        // the first one.
        option += "," + ShortestFloatText(value);
    }
    // Vocal Balance belongs to the LV2 plug-in and is not a row of kParameters, so the loop does
    // not produce it. It has to stay the last value.
    return option + ",0";
}

// Escapes text for element content and for attribute values in double quotes; a single quote
// passes unchanged, so attributes must not be delimited with it. Going through the input once
// keeps the inserted ampersands from being escaped again: R&B becomes R&amp;B. Text that already
// holds entities must not be passed in, or they would appear literally.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The entry a new effect shows, or "on"/"off" for a check box.
std::string DefaultText(const TParameterInfo& p) {
    // The result is plain text for both pages, so the callers escape it with Html or Roff as their
    // format needs.
    if (p.kind == ParameterKind::Switch) return SwitchIsOn(p.defaultValue) ? "on" : "off";
    return p.entries[ValueToEntry(p.defaultValue, p.entries.count)];
}

// The editor's range label for the default settings: "F#3 to Eb5 (185 to 622 Hz)".
std::string DefaultRange() {
    // The low end comes first because the high end is worked out from it: Track Range is a
    // distance above Track Low, not a frequency of its own.
    const float low = TrackLowFrequency(kParameters[kTrackLow].defaultValue);
    const float high = TrackHighFrequency(low, kParameters[kTrackRange].defaultValue);
    // The frequencies are rounded to the nearest whole number before the cast, which alone would
    // cut 184.9 down to 184.
    return NoteName(low) + " to " + NoteName(high) + " (" + std::to_string(static_cast<long>(std::lround(low))) +
           " to " + std::to_string(static_cast<long>(std::lround(high))) + " Hz)";
}

// A control's description, with the figures that come from the formulas.
std::string WhatText(const TParameterInfo& p) {
    // Works on a copy, so the text in the shared table keeps its mark for the next call; both
    // pages call this for every parameter.
    std::string text = p.what;
    // A description without the mark comes back unchanged. One mark is filled per description,
    // with the default of that same parameter.
    const auto at = text.find("@PHASE@");
    if (at != std::string::npos) {
        // The window is compared with a phase distance in units of pi, so a
        // window of w accepts differences up to w times 180 degrees.
        const double degrees = PhaseWindowRadians(p.defaultValue) * 180.0;
        // The 7 is the length of @PHASE@ and has to change with the mark. A window of 0.125 gives
        // 22.5 degrees, which lround takes away from zero to 23.
        text.replace(at, 7, std::to_string(static_cast<long>(std::lround(degrees))));
    }
    return text;
}

// The buffered delay at 44100 Hz in seconds, to two places: "0.14".
std::string BufferedSecondsText() {
    char text[16];
    // The divisor is the rate that ForRate was asked for, written as a floating-point number so
    // that the division keeps its fraction: 6174 samples would give 0.14. snprintf is told the
    // size of the buffer and cannot write past it.
    std::snprintf(text, sizeof text, "%.2f", timing::ForRate(44100).bufferedLatency / 44100.0);
    return text;
}

// Both plug-ins' delay at 48 kHz, the rate desktops and hosts run at, for
// the host notes.
std::string HostDelayText() {
    char text[96];
    // The two figures are reached differently: the buffered latency is a field of the record for
    // the rate, while the high quality latency is computed from the rate factor. Both count
    // samples at 48000 Hz, so the three uses of that rate have to change together. The text is put
    // into the middle of sentences such as "comes about ... late", so it has no capital or full
    // stop of its own.
    std::snprintf(text, sizeof text, "%.2f seconds (Kestrovan HQ: %.2f seconds)",
                  timing::ForRate(48000).bufferedLatency / 48000.0,
                  timing::HighQualityLatency(timing::RateFactor(48000)) / 48000.0);
    return text;
}

// Lists the settings a preset names, in the preset's own order, as "name entry" pairs joined by
// commas. Parameters the preset leaves alone are not mentioned; the manual page says that they
// keep their defaults.
std::string PresetSettingsText(const TPreset& preset) {
    std::string text;
    for (int i = 0; i < preset.settingCount; ++i) {
        // A setting holds an index into kParameters and an entry index, not a value in the
        // parameter's unit. Reordering kParameters therefore changes what these indices refer to.
        const TParameterInfo& p = kParameters[preset.settings[i].parameter];
        // Testing the text rather than the index puts a comma before all settings but the first,
        // and leaves none at the end.
        if (!text.empty()) text += ", ";
        // For a switch the entry is read as a flag, 0 for off and anything else for on; for the
        // other kinds it selects the text from the list of entries.
        text += std::string(p.name) + " " +
                (p.kind == ParameterKind::Switch ? (preset.settings[i].entry ? "on" : "off")
                                                 : p.entries[preset.settings[i].entry]);
    }
    return text;
}

// Makes the id of a control's heading from its symbol, so track_low would become track-low. The
// symbols have to differ from one another and, once converted, from the fixed section ids such as
// keys, controls and latency, because an id may occur once in a page.
std::string Anchor(const TParameterInfo& p) {
    std::string id = p.symbol;
    for (char& c : id)
        if (c == '_') c = '-';
    return id;
}

// Builds the whole page in memory before anything is written. The literal strings are finished
// HTML with their entities typed by hand, while text from the tables goes through Html on its way
// in. Sections are opened and closed in separate pieces, so a piece that is moved has to take its
// end tag with it.
std::string HelpPage() {
    std::ostringstream h;
    // The page declares UTF-8, and Html passes bytes above ASCII through as they are, so the texts
    // in the tables have to be UTF-8 too.
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>Kestrovan help</title>\n"
         "<style>\nbody { font-family: sans-serif; line-height: 1.5; max-width: 46em; margin: 1em auto; "
         "padding: 0 1em; color: #111; background: #fff; }\n"
         "a { color: #0645ad; }\nkbd { font-family: monospace; }\n</style>\n</head>\n<body>\n";
    h << "<header>\n<p>Kestrovan V2.0, the edition for the blind</p>\n</header>\n";
    // The links lead to the ids of the h2 headings further down. Each of those ids is written
    // three times: here, at the heading and in its section's aria-labelledby, which gives the
    // section its name in a screen reader. Renaming one means changing all three.
    h << "<nav aria-label=\"Contents\">\n<ul>\n"
         "<li><a href=\"#what-it-does\">What it does</a></li>\n"
         "<li><a href=\"#quick-start\">Quick start</a></li>\n"
         "<li><a href=\"#keys\">Using the editor</a></li>\n"
         "<li><a href=\"#controls\">The controls</a></li>\n"
         "<li><a href=\"#latency\">Latency</a></li>\n"
         "<li><a href=\"#hosts\">In LV2 hosts</a></li>\n"
         "<li><a href=\"#troubleshooting\">The vocal is still there</a></li>\n"
         "</ul>\n</nav>\n";
    h << "<main>\n<h1>Kestrovan help</h1>\n";

    h << "<section aria-labelledby=\"what-it-does\">\n<h2 id=\"what-it-does\">What it does</h2>\n"
         "<p>Kestrovan removes the vocal of a mixed stereo recording, or keeps only the vocal. It works on the "
         "sound that is in the middle of the stereo image, where the lead vocal is usually mixed: the centre "
         "channel method takes out what the left and right channels share at the same level and in the same "
         "phase. A second method, the cepstral lifter, follows the pitch of the voice and works on its "
         "harmonics. You can use either method or both.</p>\n"
         "<p>It needs a stereo recording. Anything else that is mixed to the centre, such as bass, kick drum "
         "or a centred solo instrument, is treated like the vocal, and the controls below let you spare "
         "it.</p>\n</section>\n";

    // The defaults named in this paragraph are written by hand, unlike those in the section on the
    // controls. If Mode or one of the methods gets another default in kParameters, this text has
    // to follow.
    h << "<section aria-labelledby=\"quick-start\">\n<h2 id=\"quick-start\">Quick start</h2>\n"
         "<p>The default settings make a karaoke track: Mode Remove, the centre channel method on, the lifter "
         "off. Play the song and listen.</p>\n<ul>\n"
         "<li>Karaoke: leave Mode at Remove. If the bass and drums become thin, set Bass Cutoff to 160 Hz.</li>\n"
         "<li>A cappella: set Mode to Isolate. Only the centred sound stays.</li>\n"
         "<li>To hear what Remove takes out, switch Mode to Isolate for a moment.</li>\n"
         "</ul>\n<p>Presets, where your host or the Kestrovan tools offer them, set these controls for "
         "you:</p>\n<ul>\n";
    // A preset's description is followed directly by " It sets", so in the table it has to be a
    // complete sentence with its full stop.
    for (const TPreset& preset : kPresets)
        h << "<li>" << Html(preset.name) << ": " << Html(preset.description) << " It sets "
          << Html(PresetSettingsText(preset)) << ".</li>\n";
    h << "</ul>\n</section>\n";

    // These strings do not pass through Html, which is why the quotation marks are typed as
    // entities. The range label inserted below is computed text and is escaped.
    h << "<section aria-labelledby=\"keys\">\n<h2 id=\"keys\">Using the editor</h2>\n"
         "<p>Every setting is one drop-down list or one check box, and every entry reads as a plain value, such "
         "as &quot;-6 db&quot;, &quot;100 Hz&quot; or &quot;Pi/8&quot;, so that a screen reader speaks it.</p>\n"
         "<ul>\n"
         "<li><kbd>Tab</kbd> moves to the next control and <kbd>Shift+Tab</kbd> to the one before, in the "
         "order of the sections below.</li>\n"
         "<li>In a list, <kbd>Up Arrow</kbd> and <kbd>Down Arrow</kbd> choose the entry before or after; the "
         "change takes effect at once.</li>\n"
         "<li>On a check box, <kbd>Space</kbd> switches it on or off.</li>\n"
         "</ul>\n"
         "<p>After Track Range a label reads out the pitch range the lifter follows, for example &quot;"
      << Html(DefaultRange()) << "&quot; at the default settings.</p>\n</section>\n";

    h << "<section aria-labelledby=\"controls\">\n<h2 id=\"controls\">The controls</h2>\n"
         "<p>The controls in the order the Tab key reaches them.</p>\n";
    // The page promises the order of the Tab key but prints the order of the table, so the
    // statement holds as long as kParameters follows the editor's order.
    for (const TParameterInfo& p : kParameters) {
        // The same anchor is written as the heading's id and as the section's label reference; the
        // two have to be equal for the section to be announced by the control's name.
        h << "<section aria-labelledby=\"" << Anchor(p) << "\">\n<h3 id=\"" << Anchor(p) << "\">" << Html(p.name)
          << "</h3>\n";
        // The phase figure is filled in first and the finished sentence is escaped afterwards, so
        // inserted text is covered as well.
        h << "<p>" << Html(WhatText(p)) << "</p>\n<p>" << Html(p.when) << "</p>\n";
        // Mode counts as a list here, because the editor shows it as one. The manual page gives it
        // a form of its own.
        if (p.kind == ParameterKind::Switch) {
            h << "<p>A check box. Default: " << DefaultText(p) << ".</p>\n";
        } else {
            // The name is used inside an attribute, where an unescaped double quote would end the
            // value early. The label tells a listener which control the entries belong to.
            h << "<p>A list of " << p.entries.count << " entries. Default: " << Html(DefaultText(p))
              << ".</p>\n<ul aria-label=\"" << Html(p.name) << " entries\">\n";
            for (const char* entry : p.entries) h << "<li>" << Html(entry) << "</li>\n";
            h << "</ul>\n";
        }
        h << "</section>\n";
    }
    h << "</section>\n";

    // The sample counts and the seconds come from the timing functions, but "about a tenth of a
    // second" and "at 44100 Hz" are fixed words. The second of these has to match the rate used in
    // BufferedSecondsText.
    h << "<section aria-labelledby=\"latency\">\n<h2 id=\"latency\">Latency</h2>\n"
         "<p>The effect works on blocks of about a tenth of a second, so its output is late. When the host "
         "sends buffers longer than a block, the delay is "
      << timing::PerRateClassText(timing::DirectLatency, " samples")
      << "; with shorter buffers it collects them and the delay is "
      << timing::PerRateClassText(timing::BufferedLatency, " samples") << ", about " << BufferedSecondsText()
      << " seconds at 44100 Hz. The effect does not report this delay to a DirectX host, so move the track "
         "earlier by that much if you mix it with others there; the LV2 plug-ins report theirs. The kestrovan command-line tool makes up for the delay "
         "itself.</p>\n</section>\n";

    h << "<section aria-labelledby=\"hosts\">\n<h2 id=\"hosts\">In LV2 hosts</h2>\n"
         "<p>The LV2 plug-ins Kestrovan and Kestrovan HQ have the same controls, with the editor's entries, "
         "and report their delay to the host. What to know in the hosts people use:</p>\n<ul>\n";
    for (const THostNote& note : kHostNotes) {
        // The marks are replaced in a copy of the plain note. Html runs once at the end, over the
        // note and the inserted text together.
        std::string text = note.note;
        const std::string mark = "@ECASOUND@";
        if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), EcasoundDefaults());
        const std::string delay = "@DELAY@";
        // The search goes on from the place of the last replacement. This ends because the delay
        // text does not contain the mark; a replacement that did contain it would be found again
        // without end.
        for (auto at = text.find(delay); at != std::string::npos; at = text.find(delay, at))
            text.replace(at, delay.size(), HostDelayText());
        h << "<li>" << Html(note.host) << ": " << Html(text) << "</li>\n";
    }
    h << "</ul>\n</section>\n";

    // The options, control names and the figure of 1.5 dB in this section are fixed text, so a
    // renamed option or control has to be changed here by hand.
    h << "<section aria-labelledby=\"troubleshooting\">\n<h2 id=\"troubleshooting\">The vocal is still "
         "there</h2>\n<ul>\n"
         "<li>The vocal is a little louder on one side. Even 1.5 dB is enough for the centre channel method to "
         "miss it. Run <kbd>kestrovan --analyse song.flac</kbd>: it tells you the vocal's balance. "
         "<kbd>kestrovan --balance auto song.flac karaoke.flac</kbd> centres the vocal for the effect and "
         "restores the balance of the rest afterwards. In the LV2 plug-in, set Vocal Balance to the figure "
         "that --analyse gives. In the editor, widen Centre Width instead.</li>\n"
         "<li>Reverb and echo on the vocal are spread across the stereo image, so they are not centred and "
         "stay as a faint ghost. Widen the Phase Window a step or two, or add the cepstral lifter "
         "method.</li>\n"
         "<li>The bass, kick drum or a solo instrument disappears with the vocal: they are centred too. Raise "
         "Bass Cutoff to keep the bass, and lower Treble Cutoff to keep cymbals.</li>\n"
         "<li>A recording in mono, or a stereo file with the same sound in both channels, is all centre: "
         "Remove leaves almost silence.</li>\n"
         "</ul>\n</section>\n";
    h << "</main>\n</body>\n</html>\n";
    return h.str();
}

// Man page text: backslashes doubled, hyphens written as minus signs where
// they are options, and a leading dot or quote kept from being a request.
std::string Roff(const std::string& text) {
    // The text is converted in one pass, so the backslashes put in here are not doubled again. An
    // entry such as -6 db becomes \-6 db and can be copied from the page as a real minus sign.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // roff reads a dot or single quote as a request at the start of a line. The prefix \& prints
    // nothing but takes that first place, so .5 becomes \&.5. Just the start of the string is
    // checked, so a text passed in must not contain a line break followed by such a character.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// Puts the manual page together from literal roff and from table text sent through Roff. The
// literals must not go through Roff themselves: it would turn their font changes into visible
// backslashes. Their double backslashes are C++ escapes for a single one.
std::string ManPage() {
    std::ostringstream m;
    // A request counts only at the start of a line, so the line breaks in these strings are part
    // of the syntax. The request .nh turns hyphenation off, which keeps option names from being
    // split at the right margin.
    m << ".TH KESTROVAN 1 \"\" \"Kestrovan 2.0\" \"User Commands\"\n.nh\n"
         ".SH NAME\nkestrovan \\- remove or isolate the vocal of stereo recordings\n"
         ".SH SYNOPSIS\n"
         ".B kestrovan\n[\\fIOPTION\\fR]... \\fIINPUT\\fR \\fIOUTPUT\\fR\n.br\n"
         ".B kestrovan\n[\\fIOPTION\\fR]... \\fB\\-o\\fR \\fIFOLDER\\fR \\fIINPUT\\fR...\n.br\n"
         ".B kestrovan \\-\\-analyse\n[\\fB\\-\\-json\\fR] \\fIINPUT\\fR...\n.br\n"
         ".B kestrovan\n\\fB\\-\\-list\\fR | \\fB\\-\\-list\\-presets\\fR | \\fB\\-\\-print\\-parameters\\fR "
         "[\\fIPARAMETER\\fR]...\n.br\n"
         ".B kestrovan\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
         ".SH DESCRIPTION\n"
         "Runs stereo recordings through the Kestrovan effect, which removes the sound mixed to the centre of "
         "the stereo image (usually the lead vocal) or keeps only that sound. The output has the input's "
         "length and timing: the tool makes up for the effect's delay. The output format follows the output's "
         "extension.\n.PP\n"
         "An \\fIINPUT\\fR of \\fB\\-\\fR reads standard input; an \\fIOUTPUT\\fR of \\fB\\-\\fR writes "
         "standard output, as WAV unless \\fB\\-\\-type\\fR names another format. A FIFO or a device is "
         "written in place, as WAV when its name has no extension. A file is written under a name of its own "
         "and takes the output's name only when it is complete, so a failed or interrupted run leaves nothing "
         "half written.\n.PP\n"
         "The effect takes out what agrees in level and phase in both channels. A lead vocal that is a little "
         "louder on one side escapes it; \\fB\\-\\-analyse\\fR measures the vocal's balance and "
         "\\fB\\-\\-balance auto\\fR corrects for it.\n"
         ".SH OPTIONS\n";
    // After .TP the next line is the tag and what follows is the indented description. All parts
    // of the option's name therefore go on one line, and the line break comes just before the
    // description.
    for (const tool::TToolOption& option : tool::kToolOptions) {
        m << ".TP\n";
        // A short name of 0 means that the option has none, and the tag then starts with the long
        // name. With the short name o and the argument FOLDER the tag would begin with -o and a
        // comma and end with FOLDER in italics.
        if (option.shortName != 0) m << "\\fB\\-" << option.shortName << "\\fR, ";
        m << "\\fB\\-\\-" << Roff(option.name) << "\\fR";
        if (option.argument != nullptr) m << " \\fI" << Roff(option.argument) << "\\fR";
        m << "\n" << Roff(tool::OptionDescription(option)) << "\n";
    }
    // The count of 16 and the sample entries are fixed text, while the list below follows
    // kParameters.
    m << ".SH PARAMETERS\n"
         "Each of the effect's 16 parameters has an option. Give an entry of the editor's list, such as "
         "\"+6 db\", \"160 Hz\", Pi/8, C3 or \"2 Oct\", or a number in the parameter's unit; "
         "\\fB\\-\\-list\\fR shows them all.\n";
    for (const TParameterInfo& p : kParameters) {
        m << ".TP\n\\fB\\-\\-" << Roff(p.option) << "\\fR ";
        // There is no default case: a new kind of parameter needs a case of its own here, or its
        // option would be printed without a value.
        switch (p.kind) {
        case ParameterKind::Switch: m << "\\fIon\\fR|\\fIoff\\fR"; break;
        case ParameterKind::Mode: m << "\\fIremove\\fR|\\fIisolate\\fR"; break;
        case ParameterKind::List: m << "\\fIVALUE\\fR"; break;
        }
        // The description shares its line with the name in front of it, and the default and the
        // entries are added to the same line, so the whole becomes one paragraph under the tag.
        m << "\n" << Roff(p.name) << ". " << Roff(WhatText(p));
        m << " Default: " << Roff(DefaultText(p)) << ".";
        // Switch and Mode have shown their possible values in the tag already, so the entries are
        // spelled out for the lists alone.
        if (p.kind == ParameterKind::List) {
            m << " Entries:";
            // The first entry follows a space and the later ones a comma and a space. The
            // quotation marks show where an entry with a space in it, such as "160 Hz", begins and
            // ends.
            for (int i = 0; i < p.entries.count; ++i) m << (i ? ", " : " ") << "\"" << Roff(p.entries[i]) << "\"";
            m << ".";
        }
        m << "\n";
    }
    m << ".SH PRESETS\nThe effect's front ends offer these named settings; every parameter not named keeps "
         "its default.\n";
    // As on the help page, the description has to end as a sentence, since " Sets" follows it on
    // the same line.
    for (const TPreset& preset : kPresets)
        m << ".TP\n\\fB" << Roff(preset.name) << "\\fR\n" << Roff(preset.description) << " Sets "
          << Roff(PresetSettingsText(preset)) << ".\n";
    // The examples, like the synopsis, name options in fixed text. They do not follow
    // kToolOptions, so a renamed option has to be changed in these places as well.
    m << ".SH EXAMPLES\n"
         ".TP\n\\fBkestrovan song.flac karaoke.flac\\fR\nRemove the vocal.\n"
         ".TP\n\\fBkestrovan \\-\\-mode isolate song.flac vocal.flac\\fR\nKeep only the vocal.\n"
         ".TP\n\\fBkestrovan \\-\\-analyse song.flac\\fR\nTell the vocal's balance and what the defaults "
         "treat as centre.\n"
         ".TP\n\\fBkestrovan \\-\\-balance auto song.flac karaoke.flac\\fR\nRemove a vocal that is not quite "
         "centred.\n"
         ".TP\n\\fBkestrovan \\-o karaoke \\-j 4 *.wav\\fR\nMany files, four at a time.\n"
         ".SH EXIT STATUS\n0 when every file was written or analysed; 1 when a file could not be processed, "
         "or was cut short, damaged or changed its channel count midway (it is written as far as it could be "
         "read, and \\fB\\-\\-allow\\-truncated\\fR accepts it); 2 for wrong usage; 128 plus the signal number when "
         "interrupted.\n"
         ".SH FILES\n.TP\n\\fBlibKestrovanX20B.so\\fR\nThe effect, looked for beside the program first, then "
         "through the program's run path and the system's search.\n"
         ".SH SEE ALSO\nThe help page \\fBKestrovan.htm\\fR, installed with the documentation.\n";
    return m.str();
}

// Replaces the file at Path with Text. Binary mode keeps the line ends as plain newlines on any
// platform. The folder has to exist, because opening a stream does not create one.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test matters: part of the text may still be in the stream's buffer, and
    // an error in writing it out, such as a full disk, shows up at this point. A failed open also
    // reaches the test below, since output to a stream that did not open leaves its error state
    // set.
    out.close();
    if (!out) {
        std::cerr << "kestrovan_help_pages: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

}  // namespace kestrovan::help

int main(int argc, char** argv) {
    // Wrong usage returns 2 and a failed write returns 1, so a build script can tell them apart.
    if (argc != 2) {
        std::cerr << "usage: kestrovan_help_pages FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // The manual page is built and written only after the help page succeeded. If the second write
    // fails, the new help page stays in the folder although the program reports failure.
    const bool ok = kestrovan::help::WriteFile(folder + "/Kestrovan.htm", kestrovan::help::HelpPage()) &&
                    kestrovan::help::WriteFile(folder + "/kestrovan.1", kestrovan::help::ManPage());
    return ok ? 0 : 1;
}
