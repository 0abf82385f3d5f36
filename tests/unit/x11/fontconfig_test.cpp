// The quick font configuration against the system's whole one: the same face, drawn the same
// way, for the stock rules and for rules an administrator changed; and the configurations of
// one's own that send every look-up to the whole configuration.
#include "platform/backends/x11/fontconfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A scratch directory, removed with everything in it.
struct Scratch {
  fs::path path;
  Scratch() {
    std::string name = (fs::temp_directory_path() / "gv-fontconfig-XXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// An environment with none of the user's or fontconfig's own settings: an empty home.
void EmptyHome(const fs::path& home) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) unsetenv(name);
}

// The face a configuration matches for the caption's family at a size.
FcPattern* Match(FcConfig* config, int pixelSize, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

// A conf.d of its own in a scratch directory, with an empty home.
struct ScratchRules {
  Scratch scratch;
  fs::path dir = scratch.path / "conf.d";
  ScratchRules() {
    EmptyHome(scratch.path / "home");
    fs::create_directories(dir);
  }
};

// The fields of a matched face that decide which glyphs are drawn and how; takes match.
std::string Describe(FcPattern* match) {
  if (!match) return "no match";
  FcObjectSet* fields =
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_PIXEL_SIZE, FC_HINTING, FC_HINT_STYLE, FC_ANTIALIAS, FC_RGBA,
                       FC_LCD_FILTER, FC_AUTOHINT, FC_EMBOLDEN, nullptr);
  FcPattern* kept = FcPatternFilter(match, fields);
  FcChar8* text = FcNameUnparse(kept);
  std::string out = reinterpret_cast<const char*>(text);
  FcStrFree(text);
  FcPatternDestroy(kept);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(match);
  return out;
}

std::string Describe(FcConfig* config, int pixelSize, bool bold) {
  return Describe(Match(config, pixelSize, bold));
}

// What the program draws with the quick configuration: its face, or the whole configuration's
// where rules it left out apply to that face.
std::string DescribeQuick(FcConfig* quick, const std::vector<gv::x11::FontTest>& leftOut, FcConfig* whole,
                          int pixelSize, bool bold) {
  FcPattern* match = Match(quick, pixelSize, bold);
  if (match && gv::x11::LeftOutRulesApply(match, leftOut)) {
    FcPatternDestroy(match);
    return Describe(whole, pixelSize, bold);
  }
  return Describe(match);
}

// A rule file of its own in a conf.d.
struct OwnRules {
  const char* name;
  const char* rules;  // what its <fontconfig> element holds
};

void Write(const fs::path& path, const char* rules) {
  std::ofstream(path)
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
         "<fontconfig>\n"
      << rules << "</fontconfig>\n";
}

// Rules for a family's fonts alone, as the system's own for small sizes of other faces are.
constexpr char kUnhintDejaVu[] = R"(<match target="font">
  <test name="family"><string>DejaVu Sans</string></test>
  <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
</match>
)";
constexpr char kUnhintLiberation[] = R"(<match target="font">
  <test name="family"><string>Liberation Sans</string></test>
  <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
</match>
)";

struct RuleChange {
  const char* name;
  std::vector<const char*> unlink;  // links taken out of conf.d
  std::vector<const char*> link;    // rule files of conf.avail linked in
  const char* expect;               // what the change must show in the match, if anything
  std::vector<OwnRules> own = {};   // rule files of the administrator's own put in conf.d
};

void PrintTo(const RuleChange& change, std::ostream* os) { *os << change.name; }

class QuickFontConfigTest : public testing::TestWithParam<RuleChange> {};

// Each row: a copy of the system's configuration with conf.d changed as dpkg-reconfigure would
// change it, matched at the program's sizes through the quick configuration and the whole one.
TEST_P(QuickFontConfigTest, MatchesTheWholeConfiguration) {
  const RuleChange& change = GetParam();
  const fs::path system = gv::x11::kSystemFontConfigDir;
  if (!fs::exists(system / "fonts.conf")) GTEST_SKIP() << "no system font configuration";
  Scratch scratch;
  EmptyHome(scratch.path / "home");
  const fs::path copy = scratch.path / "fonts";
  fs::copy(system, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // Where the administrator has a local.conf, the program takes the whole configuration anyway.
  fs::remove(copy / "local.conf");
  for (const char* name : change.unlink) fs::remove(copy / "conf.d" / name);
  for (const char* name : change.link)
    fs::create_symlink(fs::path("/usr/share/fontconfig/conf.avail") / name, copy / "conf.d" / name);
  for (const OwnRules& own : change.own) Write(copy / "conf.d" / own.name, own.rules);

  std::vector<gv::x11::FontTest> leftOut;
  FcConfig* quick = gv::x11::QuickFontConfig("Liberation Sans", (copy / "conf.d").string(), &leftOut);
  if (!quick) GTEST_SKIP() << "Liberation Sans is not installed";
  setenv("FONTCONFIG_PATH", copy.c_str(), 1);
  FcConfig* whole = FcInitLoadConfigAndFonts();
  unsetenv("FONTCONFIG_PATH");
  ASSERT_NE(whole, nullptr);
  for (const int size : {11, 13, 15, 22}) {
    for (const bool bold : {false, true}) {
      SCOPED_TRACE("pixel size " + std::to_string(size) + (bold ? " bold" : ""));
      const std::string expected = Describe(whole, size, bold);
      EXPECT_EQ(DescribeQuick(quick, leftOut, whole, size, bold), expected);
      if (*change.expect) {
        EXPECT_NE(expected.find(change.expect), std::string::npos) << expected;
      }
    }
  }
  FcConfigDestroy(quick);
  FcConfigDestroy(whole);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, QuickFontConfigTest,
    testing::Values(
        RuleChange{"Stock", {}, {}, ""},
        RuleChange{"FullHinting", {"10-hinting-slight.conf"}, {"10-hinting-full.conf"}, "hintstyle=3"},
        RuleChange{"NoAntialias", {"10-yes-antialias.conf"}, {"10-no-antialias.conf"}, "antialias=False"},
        RuleChange{"SubPixelRgb", {}, {"10-sub-pixel-rgb.conf", "11-lcdfilter-light.conf"}, "rgba=1"},
        RuleChange{"Autohint", {}, {"10-autohint.conf"}, "autohint=True"},
        RuleChange{"AnotherFamilyFineTuned", {}, {}, "hintstyle=1", {{"20-own.conf", kUnhintDejaVu}}},
        RuleChange{"OurFamilyFineTuned", {}, {}, "hintstyle=0", {{"20-own.conf", kUnhintLiberation}}},
        // A rule before gives the face another family's name, and that family's rules apply.
        RuleChange{"AnotherFamilysNameGivenToOurs",
                   {},
                   {},
                   "hintstyle=0",
                   {{"10-own.conf", R"(<match target="font">
  <edit name="family" mode="append"><string>DejaVu Sans</string></edit>
</match>
)"},
                    {"20-own.conf", kUnhintDejaVu}}}),
    [](const testing::TestParamInfo<RuleChange>& row) { return std::string(row.param.name); });

// Whatever of one's own configuration there is, only the whole configuration honours it.
TEST(OwnFontConfigTest, AnyConfigurationOfOnesOwnTakesTheWholeConfiguration) {
  Scratch scratch;
  const fs::path home = scratch.path / "home";
  const fs::path system = scratch.path / "etc-fonts";
  fs::create_directories(home);
  fs::create_directories(system / "conf.d");
  const auto file = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "<fontconfig/>\n";
  };
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"the user's fonts.conf", [&] { file(home / ".config/fontconfig/fonts.conf"); }},
      {"the user's conf.d", [&] { fs::create_directories(home / ".config/fontconfig/conf.d"); }},
      {"the old ~/.fonts.conf", [&] { file(home / ".fonts.conf"); }},
      {"the old ~/.fonts.conf.d", [&] { fs::create_directories(home / ".fonts.conf.d"); }},
      {"the administrator's local.conf", [&] { file(system / "local.conf"); }},
      {"FONTCONFIG_FILE", [&] { setenv("FONTCONFIG_FILE", "/etc/fonts/fonts.conf", 1); }},
      {"FONTCONFIG_PATH", [&] { setenv("FONTCONFIG_PATH", "/etc/fonts", 1); }},
      {"FONTCONFIG_SYSROOT", [&] { setenv("FONTCONFIG_SYSROOT", "/", 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyHome(home);
    fs::remove_all(home);
    fs::create_directories(home);
    fs::remove(system / "local.conf");
    EXPECT_FALSE(gv::x11::HasOwnFontConfig(system.string()));
    c.make();
    EXPECT_TRUE(gv::x11::HasOwnFontConfig(system.string()));
  }
  // A config home of XDG_CONFIG_HOME's, not under HOME, is the one looked at.
  EmptyHome(home);
  setenv("XDG_CONFIG_HOME", (scratch.path / "xdg").c_str(), 1);
  file(home / ".config/fontconfig/fonts.conf");
  EXPECT_FALSE(gv::x11::HasOwnFontConfig(system.string()));
  file(scratch.path / "xdg/fontconfig/fonts.conf");
  EXPECT_TRUE(gv::x11::HasOwnFontConfig(system.string()));
}

// The bands the quick configuration takes from a conf.d, in fontconfig's order.
TEST(OwnFontConfigTest, QuickRuleFilesAreTheDirectoryRenderingAndSelectionBands) {
  Scratch scratch;
  for (const char* name : {"70-no-bitmaps.conf", "10-hinting-slight.conf", "30-metric-aliases.conf",
                           "09-dirs.conf", "11-lcdfilter-default.conf", "5-one-digit.conf", "20-x.conf",
                           "69-unifont.conf", "80-delicious.conf", "README", "10-x.conf.bak", "a10-x.conf"})
    std::ofstream(scratch.path / name) << "<fontconfig/>\n";
  std::vector<std::string> names;
  for (const std::string& path : gv::x11::QuickRuleFiles(scratch.path.string()))
    names.push_back(fs::path(path).filename().string());
  EXPECT_EQ(names,
            (std::vector<std::string>{"09-dirs.conf", "10-hinting-slight.conf", "11-lcdfilter-default.conf",
                                      "20-x.conf", "5-one-digit.conf", "70-no-bitmaps.conf"}));
}

// The rule files are read together where they can be; each row a conf.d whose files set the
// hint style one after another (the last assignment holds), some in forms that are read on
// their own: what the quick configuration matches is what the files say in their order.
TEST(OwnFontConfigTest, RuleFilesReadTogetherOrAloneKeepTheirOrder) {
  const auto rule = [](const char* style) {
    return std::string(R"(<match target="pattern"><edit name="hintstyle" mode="assign"><const>)") + style +
           "</const></edit></match>\n";
  };
  const std::string plain =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
  struct Row {
    const char* what;
    std::vector<std::string> files;  // 10-a.conf, 11-b.conf, ... in this order
    const char* expect;              // in the match; empty for no quick configuration
  };
  const std::vector<Row> rows = {
      {"all plain",
       {plain + rule("hintnone") + "</fontconfig>", plain + rule("hintfull") + "</fontconfig>\n"},
       "hintstyle=3"},
      {"one in another encoding between",
       {plain + rule("hintnone") + "</fontconfig>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<fontconfig>" + rule("hintmedium") +
            "</fontconfig>",
        plain + rule("hintslight") + "</fontconfig>"},
       "hintstyle=1"},
      {"the last one with a document type of its own",
       {plain + rule("hintslight") + "</fontconfig>",
        "<!DOCTYPE fontconfig [<!ENTITY s \"hintmedium\">]>\n<fontconfig>" + rule("&s;") + "</fontconfig>"},
       "hintstyle=2"},
      {"comments around the element",
       {"<!-- a <fontconfig> in a comment -->\n<fontconfig>" + rule("hintmedium") +
        "</fontconfig>\n<!-- end -->\n"},
       "hintstyle=2"},
      {"a plain one that is not well-formed", {plain + "<match>" + rule("hintfull") + "</fontconfig>"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ScratchRules scratch;
    const fs::path& rules = scratch.dir;
    char name[] = "10-a.conf";
    for (const std::string& text : row.files) {
      std::ofstream(rules / name) << text;
      ++name[1];
      ++name[3];
    }
    FcConfig* quick = gv::x11::QuickFontConfig("Liberation Sans", rules.string());
    if (!*row.expect) {
      EXPECT_EQ(quick, nullptr);
      if (quick) FcConfigDestroy(quick);
      continue;
    }
    if (!quick) GTEST_SKIP() << "Liberation Sans is not installed";
    const std::string match = Describe(quick, 13, false);
    EXPECT_NE(match.find(row.expect), std::string::npos) << match;
    FcConfigDestroy(quick);
  }
}

// Rule files that only fine-tune fonts other than the face asked for are left out, with their
// rules' tests of the font; any other file is read, for it may concern the face. A face that
// passes one of those tests has the whole configuration find it again.
TEST(OwnFontConfigTest, RulesForOtherFontsAloneAreLeftOut) {
  const auto tuning = [](const char* test) {
    return std::string(R"(<match target="font">)") + test +
           R"(<edit name="hinting"><bool>false</bool></edit></match>)" + "\n";
  };
  struct Row {
    const char* what;
    std::string rules;
    std::vector<std::string> leftOut;
    std::string before = "";  // a whole rule file before it, if any
  };
  const std::vector<Row> rows = {
      {"another family's", kUnhintDejaVu, {"family=DejaVu Sans"}},
      {"several families', described",
       "<description>small sizes</description>\n<!-- unhinted -->\n" +
           tuning(
               R"(<test name="family" compare="eq" ignore-blanks="true"><string>Bitstream Vera Sans</string>
</test><test name="pixelsize" compare="less"><double>7.5</double></test>)") +
           tuning(R"(<test qual='any' name='family' target='font'> <string>DejaVu Serif</string> </test>)"),
       {"family=Bitstream Vera Sans", "family=DejaVu Serif"}},
      {"the family asked for", kUnhintLiberation, {}},
      {"the family asked for, in its own case and blanks",
       tuning(R"(<test name="family"><string>liberationsans</string></test>)"),
       {}},
      {"any other family",
       tuning(R"(<test name="family" compare="not_eq"><string>DejaVu Sans</string></test>)"),
       {}},
      {"all of a font's families",
       tuning(R"(<test name="family" qual="all"><string>DejaVu Sans</string></test>)"),
       {}},
      {"the pattern's family",
       tuning(R"(<test name="family" target="pattern"><string>DejaVu Sans</string></test>)"),
       {}},
      {"a match on the pattern",
       R"(<match target="pattern"><test name="family"><string>DejaVu Sans</string></test>
<edit name="hinting"><bool>false</bool></edit></match>)",
       {}},
      {"an alias besides",
       std::string(kUnhintDejaVu) +
           "<alias><family>Arial</family><prefer><family>Liberation Sans</family></prefer></alias>\n",
       {}},
      {"a comment in the match",
       tuning(R"(<!-- x --><test name="family"><string>DejaVu Sans</string></test>)"),
       {}},
      {"a name with an entity",
       tuning(R"(<test name="family"><string>DejaVu &amp; Sans</string></test>)"),
       {}},
      {"no family tested",
       tuning(R"(<test name="pixelsize" compare="less"><double>7.5</double></test>)"),
       {}},
      {"bitmap fonts' scaling",
       tuning(R"(<test name="outline" compare="eq"><bool>false</bool></test>)") + R"(<match target="font">
  <test name="scalingnotneeded" compare="eq"><bool>true</bool></test>
  <edit name="pixelsizefixupfactor" mode="assign"><double>1.0</double></edit></match>
)",
       {"outline=false", "scalingnotneeded=true"}},
      {"one size", tuning(R"(<test name="pixelsize"><double>7.5</double></test>)"), {"pixelsize=7.5"}},
      // Where another file may edit what they test, or is not read with the others.
      {"after one that renames fonts",
       kUnhintDejaVu,
       {},
       R"(<fontconfig><match target="font"><edit name="family" mode="append"><string>DejaVu Sans</string>
</edit></match></fontconfig>)"},
      {"after one that edits what they test",
       tuning(R"(<test name="outline" compare="eq"><bool>false</bool></test>)"),
       {},
       R"(<fontconfig><match target="pattern"><edit name="outline"><bool>false</bool></edit></match>
</fontconfig>)"},
      {"after one read on its own",
       kUnhintDejaVu,
       {},
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<fontconfig></fontconfig>\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ScratchRules scratch;
    const fs::path& rules = scratch.dir;
    Write(rules / "20-x.conf", row.rules.c_str());
    if (!row.before.empty()) std::ofstream(rules / "10-y.conf") << row.before;
    std::vector<gv::x11::FontTest> leftOut = {{"from before", gv::x11::FontTest::Kind::Text, ""}};
    FcConfig* quick = gv::x11::QuickFontConfig("Liberation Sans", rules.string(), &leftOut);
    if (!quick) GTEST_SKIP() << "Liberation Sans is not installed";
    std::vector<std::string> tests;
    for (const gv::x11::FontTest& t : leftOut) tests.push_back(t.property + "=" + t.value);
    EXPECT_EQ(tests, row.leftOut);
    FcConfigDestroy(quick);
  }
  struct Face {
    const char* what;
    std::function<void(FcPattern*)> make;
    gv::x11::FontTest test;
    bool passes;
  };
  const auto families = [](std::vector<const char*> names) {
    return [names](FcPattern* p) {
      for (const char* name : names) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    };
  };
  const auto outline = [](FcBool value) {
    return [value](FcPattern* p) { FcPatternAddBool(p, FC_OUTLINE, value); };
  };
  const gv::x11::FontTest dejaVu{"family", gv::x11::FontTest::Kind::Text, "DejaVu Sans"};
  const gv::x11::FontTest bitmap{"outline", gv::x11::FontTest::Kind::Truth, "false"};
  const std::vector<Face> faces = {
      {"another family", families({"Liberation Sans"}), dejaVu, false},
      {"that family among its names", families({"Liberation Sans", "DejaVu Sans"}), dejaVu, true},
      {"that family, blanks and case aside", families({"dejavusans"}), dejaVu, true},
      {"an outline", outline(FcTrue), bitmap, false},
      {"a bitmap", outline(FcFalse), bitmap, true},
      {"either", outline(FcDontCare), bitmap, true},
      {"no word of it", families({"Liberation Sans"}), bitmap, false},
      {"one size",
       [](FcPattern* p) { FcPatternAddDouble(p, FC_PIXEL_SIZE, 7.5); },
       {"pixelsize", gv::x11::FontTest::Kind::Number, "7.5"},
       true},
      {"another size",
       [](FcPattern* p) { FcPatternAddDouble(p, FC_PIXEL_SIZE, 11); },
       {"pixelsize", gv::x11::FontTest::Kind::Number, "7.5"},
       false},
  };
  for (const Face& face : faces) {
    FcPattern* pattern = FcPatternCreate();
    face.make(pattern);
    EXPECT_EQ(gv::x11::LeftOutRulesApply(pattern, {face.test}), face.passes) << face.what;
    FcPatternDestroy(pattern);
  }
}

// The match among the fonts that can be the answer is fontconfig's own over all fonts, for
// patterns it takes the short way with and for those it must not (no font of a strong family,
// something asked that ranks before the family, a family fontconfig alone can fold).
TEST(OwnFontConfigTest, MatchFontIsFontconfigsMatch) {
  FcConfig* whole = FcInitLoadConfigAndFonts();
  ASSERT_NE(whole, nullptr);
  FcConfigSetCurrent(whole);  // what MatchFont looks in; it stays the current one
  struct Case {
    const char* what;
    std::vector<const char*> families;
    std::function<void(FcPattern*)> add;
  };
  const auto none = [](FcPattern*) {};
  const std::vector<Case> cases = {
      {"the caption's", {"Liberation Sans"}, none},
      {"bold, large",
       {"Liberation Sans"},
       [](FcPattern* p) { FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_BOLD); }},
      {"italic",
       {"Liberation Sans"},
       [](FcPattern* p) { FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ITALIC); }},
      {"blanks and case", {"liberationSANS"}, none},
      {"another family", {"DejaVu Sans"}, none},
      {"the first strong family missing", {"No Such Family", "DejaVu Sans"}, none},
      {"no such family", {"No Such Family"}, none},
      {"a generic name", {"sans-serif"}, none},
      {"beyond ASCII", {"Libération Sans"}, none},
      {"variable asked", {"Liberation Sans"}, [](FcPattern* p) { FcPatternAddBool(p, FC_VARIABLE, FcTrue); }},
      {"a foundry asked",
       {"Liberation Sans"},
       [](FcPattern* p) { FcPatternAddString(p, FC_FOUNDRY, reinterpret_cast<const FcChar8*>("urw")); }},
      {"characters asked",
       {"Liberation Sans"},
       [](FcPattern* p) {
         FcCharSet* chars = FcCharSetCreate();
         FcCharSetAddChar(chars, 0x4e00);
         FcPatternAddCharSet(p, FC_CHARSET, chars);
         FcCharSetDestroy(chars);
       }},
  };
  const auto unparse = [](FcPattern* match) {
    if (!match) return std::string("no match");
    FcChar8* text = FcNameUnparse(match);
    std::string out = reinterpret_cast<const char*>(text);
    FcStrFree(text);
    FcPatternDestroy(match);
    return out;
  };
  for (const Case& c : cases) {
    for (const int size : {13, 22}) {
      SCOPED_TRACE(std::string(c.what) + ", pixel size " + std::to_string(size));
      FcPattern* pattern = FcPatternCreate();
      for (const char* family : c.families)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
      FcPatternAddDouble(pattern, FC_PIXEL_SIZE, size);
      c.add(pattern);
      FcConfigSubstitute(whole, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult ours = FcResultNoMatch, theirs = FcResultNoMatch;
      const std::string expected = unparse(FcFontMatch(whole, pattern, &theirs));
      EXPECT_EQ(unparse(gv::x11::MatchFont(pattern, &ours)), expected);
      EXPECT_EQ(ours, theirs);
      FcPatternDestroy(pattern);
    }
  }
  FcConfigDestroy(whole);
}

}  // namespace
