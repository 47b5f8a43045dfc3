// A scripted participant's devices, read and changed from afar: what it
// answers to each request, which changes it applies, and that an applied
// change shows in the next reading.
#include "RemoteSettingsScript.h"

#include <gtest/gtest.h>

#include <string>

using demo_room::RemoteSettingsScript;

namespace {

// True only when `line` is a whole line of `text`: the leading "\n" lets the first line match, and
// the trailing "\n" means a final line without a line end never matches (for "#OS=x\n#TYPE=0\n",
// "#OS=x" is found as "\n#OS=x\n").
bool Has(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TEST(RemoteSettingsScript, AnswersEveryListAClientAsksFor) {
    const RemoteSettingsScript aiko("Aiko", "Linux 6.1");
    struct Case {
        int kind;
        int result;
        std::string text;
    };
    // Kinds 7 and 10 are refused with -1 and no text, while kind 11 succeeds with empty text; each
    // list gives its count, then the 1-based position of the active entry, then the entries.
    const Case cases[] = {
        {2, 0, "#MICNUM=1\n#ACTIVE=1\n#DATA=Aiko's tone\n"},
        {3, 0, "#SPKNUM=1\n#ACTIVE=1\n#DATA=Demo speaker\n"},
        {4, 0, "#CAMNUM=1\n#ACTIVE=1\n#DATA=Aiko's picture\n"},
        {5, 0, "#RESONUM=2\n#ACTIVE=2\n#DATA=320 * 240\n640 * 480\n"},
        {6, 0, "#FPSNUM=3\n#ACTIVE=3\n#DATA=5\n10\n15\n"},
        {7, -1, ""},
        {10, -1, ""},
        {11, 0, ""},
    };
    for (const Case& c : cases) {
        const RemoteSettingsScript::Answer a = aiko.request(c.kind);
        EXPECT_EQ(a.result, c.result) << c.kind;
        EXPECT_EQ(a.text, c.text) << c.kind;
    }
    // The full reading must open with the OS line and then the type line; the other lines are only
    // checked to be present somewhere.
    const std::string settings = aiko.request(1).text;
    EXPECT_EQ(settings.rfind("#OS=Linux 6.1\n#TYPE=0\n", 0), 0u) << settings;
    for (const char* line : {"#MICVOL=80", "#MICDEV=Aiko's tone", "#MICONOFF=1", "#SPKONOFF=1", "#CAMONOFF=1",
                             "#CAMDEV=Aiko's picture", "#FPS=15", "#RESO=640 * 480"})
        EXPECT_TRUE(Has(settings, line)) << line << " missing from " << settings;
}

TEST(RemoteSettingsScript, AppliesTheChangesItCanMakeAndAnswersWithThem) {
    struct Case {
        const char* what;
        int parameter;
        std::string request;
        int result;
        std::string answer;
    };
    // An answer echoes just the lines that were applied, in normalized form ("050" comes back as
    // "50"); a request leaving nothing applicable but the type line, one with another parameter,
    // or one whose last piece lacks a line end is refused whole with -1 and empty text.
    const Case cases[] = {
        {"switches and volumes", 1, "#TYPE=0\n#MICONOFF=0\n#SPKVOL=050\n#CAMONOFF=0\n", 0,
         "#TYPE=0\n#MICONOFF=0\n#SPKVOL=50\n#CAMONOFF=0\n"},
        {"a size and a rate it offers", 1, "#TYPE=0\n#RESO=320*240\n#FPS=5\n", 0, "#TYPE=0\n#RESO=320*240\n#FPS=5\n"},
        {"its own devices", 1, "#TYPE=0\n#MICDEV=Aiko's tone\n", 0, "#TYPE=0\n#MICDEV=Aiko's tone\n"},
        {"a device it does not have is left out", 1, "#TYPE=0\n#CAMDEV=Other\n#ECHO=0\n", 0, "#TYPE=0\n#ECHO=0\n"},
        {"values that cannot be meant are dropped", 1, "#TYPE=0\n#MICONOFF=2\n#MICVOL=5a\n#SPKONOFF=0\n", 0,
         "#TYPE=0\n#SPKONOFF=0\n"},
        {"a later line of a key wins", 1, "#TYPE=0\n#MICVOL=10\n#MICVOL=20\n", 0, "#TYPE=0\n#MICVOL=20\n"},
        {"a size or rate it does not offer, alone", 1, "#TYPE=0\n#RESO=1920*1080\n#FPS=30\n", -1, ""},
        {"nothing but the type line", 1, "#TYPE=0\n", -1, ""},
        {"another parameter", 0, "#TYPE=0\n#MICONOFF=0\n", -1, ""},
        {"the last piece has no line end", 1, "#TYPE=0\n#MICONOFF=0", -1, ""},
    };
    // A fresh script for each case keeps one case's applied changes from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteSettingsScript aiko("Aiko", "Linux 6.1");
        const RemoteSettingsScript::Answer a = aiko.change(c.parameter, c.request);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.text, c.answer);
    }
}

TEST(RemoteSettingsScript, AnAppliedChangeShowsInTheNextReadingAndInItsSwitches) {
    RemoteSettingsScript aiko("Aiko", "Linux 6.1");
    ASSERT_EQ(aiko.change(1, "#TYPE=0\n#MICONOFF=0\n#CAMONOFF=0\n#MICVOL=10\n#RESO=320*240\n#FPS=10\n").result, 0);
    EXPECT_FALSE(aiko.microphoneOn());
    EXPECT_FALSE(aiko.cameraOn());
    // The reading spells the size with spaces ("320 * 240") though the change gave it as
    // "320*240".
    const std::string settings = aiko.request(1).text;
    for (const char* line : {"#MICONOFF=0", "#CAMONOFF=0", "#MICVOL=10", "#RESO=320 * 240", "#FPS=10"})
        EXPECT_TRUE(Has(settings, line)) << line << " missing from " << settings;
    // The active positions follow the change: 320 * 240 is first of two sizes, and 10 is second of
    // the rates 5, 10, 15.
    EXPECT_TRUE(Has(aiko.request(5).text, "#ACTIVE=1"));
    EXPECT_TRUE(Has(aiko.request(6).text, "#ACTIVE=2"));
    // The microphone switch can be turned back on by a later change.
    ASSERT_EQ(aiko.change(1, "#TYPE=0\n#MICONOFF=1\n").result, 0);
    EXPECT_TRUE(aiko.microphoneOn());
}
