/*
 * Tests a registry of command-line options from registration to reading values back. A flat
 * argument list describes the options, opt_EnableAll makes them usable, opt_ParseString splits a
 * text into words and assigns them, and opt_GetValue answers the parsed value or else the default.
 * Registry owns the options of one test, and LogCapture collects the messages of a parse. The log
 * stream and opt_reportUnknown are global, so each is put back after use.
 */
#include "kernel/services/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/services/message.h"
#include "kernel/services/stream.h"
#include "tests/support/support.h"

namespace {

// Sends the log to a scratch file for the life of the object, so tests can read what was
// logged (the log is otherwise dropped).
class LogCapture {
  public:
    LogCapture() : path_(dir_.file("log.txt")) {
        stream_ = strm_OpenFile(path_.c_str(), "wb");
        msg_logStream = stream_;
    }
    ~LogCapture() {
        // Log calls made after this point find no stream and drop their text, so one case cannot
        // write into the file of another.
        msg_logStream = nullptr;
        strm_Close(stream_);
    }
    std::string text() const {
        auto bytes = qvtest::readFile(path_);
        return {bytes.begin(), bytes.end()};
    }

  private:
    // path_ is initialised from dir_, so this member has to stay first.
    qvtest::TempDir dir_;
    std::string path_;
    Stream* stream_ = nullptr;
};

// An owner's registry: created, registered, enabled; emptied and freed on the way out.
class Registry {
  public:
    // The registry is an ordinary list, which is why list_Count and list_GetAt work on it
    // directly.
    Registry() : list_(list_Create()) {}
    ~Registry() {
        // The options have to go first, since list_Free is only the last step for a list already
        // emptied.
        opt_Clear(list_);
        list_Free(list_);
    }
    // A copy would clear and free the same list a second time.
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    OptionRegistry* get() const { return list_; }
    operator OptionRegistry*() const { return list_; }

  private:
    OptionRegistry* list_;
};

// The JPEG document's options plus a font folder.
void registerJpeg(OptionRegistry* registry) {
    // An option is id, flags, name, label and message, followed by its values and a 0 that ends
    // them. A value starts with its type code and name, then its default. A choice lists its words
    // instead, up to OPTVAL_CHOICE_END. One more 0, in the place of the next id, ends the whole
    // list. "24bit" has no values, so its 0 follows the message at once.
    ASSERT_EQ(opt_Register(registry, {1,
                                      1,
                                      "incrend",
                                      "incremental redering",
                                      "Rendering Incrementally",
                                      OPTVAL_CHOICE,
                                      "mode",
                                      "on",
                                      "off",
                                      OPTVAL_CHOICE_END,
                                      0,
                                      2,
                                      1,
                                      "24bit",
                                      "24 Bit",
                                      "Using 24 Bit",
                                      0,
                                      3,
                                      1,
                                      "fontdir",
                                      "Font folder",
                                      nullptr,
                                      OPTVAL_FILE,
                                      "file",
                                      "fonts",
                                      0,
                                      0}),
              1);
    // Options start out disabled, and a disabled one neither parses nor answers values.
    opt_EnableAll(registry);
}

std::string choiceOf(OptionRegistry* registry) {
    const char* choice = nullptr;
    EXPECT_EQ(opt_GetValue(registry, "incrend", 0, &choice), 1);
    // A std::string cannot be built from null, so a missing choice gets a visible substitute.
    return choice ? choice : "(null)";
}

std::string fontDirOf(OptionRegistry* registry) {
    const char* dir = nullptr;
    EXPECT_EQ(opt_GetValue(registry, "fontdir", 0, &dir), 1);
    return dir ? dir : "(null)";
}

}  // namespace

TEST(Options, JpegRegistration) {
    Registry reg;
    registerJpeg(reg);
    ASSERT_EQ(list_Count(reg), 3);
    Option* incrend = opt_Find(reg, "incrend");
    ASSERT_NE(incrend, nullptr);
    EXPECT_EQ(incrend->id, 1);
    EXPECT_EQ(incrend->flags, 1);
    EXPECT_STREQ(incrend->label, "incremental redering");
    EXPECT_STREQ(incrend->message, "Rendering Incrementally");
    ASSERT_EQ(list_Count(incrend->values), 1);
    auto* mode = static_cast<OptionValue*>(list_GetAt(incrend->values, 0));
    EXPECT_EQ(mode->type, OPTVAL_CHOICE);
    EXPECT_STREQ(mode->name, "mode");
    EXPECT_EQ(mode->choiceCount, 2);
    // The first listed choice is the default, so index 0 means "on".
    EXPECT_EQ(mode->choice, 0);
    Option* bits = opt_Find(reg, "24bit");
    ASSERT_NE(bits, nullptr);
    // An option without values has no value list at all, rather than an empty one.
    EXPECT_EQ(bits->values, nullptr);
    EXPECT_EQ(opt_Find(reg, "fontdir")->message, nullptr);
    EXPECT_EQ(static_cast<Option*>(list_GetAt(reg, 0)), incrend);  // registration order
    EXPECT_EQ(opt_Find(reg, "24BIT"), nullptr);                    // case-sensitive
}

TEST(Options, ParseTable) {
    struct Case {
        const char* before;  // parsed first into the same registry, or null
        const char* text;
        const char* disable;  // option left disabled, or null
        int reportUnknown;
        // Only a disabled option gives 1 in this table. A bad value or an unknown option still
        // gives 0 and shows up in the flags or the log.
        int result;
        int given24, givenIncrend, givenFontdir;
        // Not compared when disable is set, because a disabled option answers no value.
        const char* choice;
        const char* fontdir;
        const char* log;
    };
    // Words that belong to no option are skipped. In "stray -24bit on -incrend off stray" the "on"
    // is such a word, because 24bit takes no value, while "off" goes to incrend. In the row with
    // incrend disabled, 24bit was handled before the stop and keeps its flag, while fontdir comes
    // after it and keeps its default.
    const Case cases[] = {
        {nullptr, "-24bit -incrend on", nullptr, 0, 0, 1, 1, 0, "on", "fonts", ""},
        {nullptr, "-24bit -incrend off", nullptr, 0, 0, 1, 1, 0, "off", "fonts", ""},
        // A bad value keeps the previous choice and clears the flag.
        {"-incrend off", "-incrend maybe", nullptr, 0, 0, 0, 0, 0, "off", "fonts",
         "ERROR: Bad value 'maybe' for arg 'incrend'\n"},
        // A value missing at the end leaves it alone; the option still counts.
        {"-incrend off", "-incrend", nullptr, 0, 0, 0, 1, 0, "off", "fonts", ""},
        // A value takes the next word even when it begins with a dash.
        {nullptr, "-fontdir -24bit", nullptr, 0, 0, 0, 0, 1, "on", "-24bit", ""},
        {nullptr, "stray -24bit on -incrend off stray", nullptr, 0, 0, 1, 1, 0, "off", "fonts", ""},
        {nullptr, "-nosuch -24bit", nullptr, 0, 0, 1, 0, 0, "on", "fonts", ""},
        {nullptr, "-nosuch -24bit", nullptr, 1, 0, 1, 0, 0, "on", "fonts",
         "Unknown option: -nosuch\n"},
        {nullptr, "-fontdir '/a b/c' -24bit", nullptr, 0, 0, 1, 0, 1, "on", "/a b/c", ""},
        // A disabled option stops the parse at once.
        {nullptr, "-24bit -incrend off -fontdir x", "incrend", 0, 1, 1, 0, 0, "on", "fonts", ""},
        // Flags accumulate across strings.
        {"-24bit", "-fontdir f", nullptr, 0, 0, 1, 0, 1, "on", "f", ""},
        {nullptr, "", nullptr, 0, 0, 0, 0, 0, "on", "fonts", ""},
        {nullptr, "-24bit", nullptr, 0, 0, 1, 0, 0, "on", "fonts", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "") + " | " + c.text);
        // A fresh registry for each case keeps flags and values from leaking between rows, since
        // both persist from one parse to the next.
        Registry reg;
        registerJpeg(reg);
        if (c.before) {
            ASSERT_EQ(opt_ParseString(reg, c.before), 0);
        }
        // This comes after the first parse, so that parse still sees every option enabled.
        if (c.disable) opt_Find(reg, c.disable)->enabled = 0;
        // The capture starts after the first parse, so the log holds only messages from the parse
        // under test.
        LogCapture log;
        opt_reportUnknown = c.reportUnknown;
        EXPECT_EQ(opt_ParseString(reg, c.text), c.result);
        // The switch is global and would otherwise stay on for later cases and tests.
        opt_reportUnknown = 0;
        EXPECT_EQ(opt_IsGiven(reg, "24bit"), c.given24);
        EXPECT_EQ(opt_IsGiven(reg, "incrend"), c.givenIncrend);
        EXPECT_EQ(opt_IsGiven(reg, "fontdir"), c.givenFontdir);
        // choiceOf itself expects opt_GetValue to succeed, which fails for a disabled option.
        if (!c.disable) {
            EXPECT_EQ(choiceOf(reg), c.choice);
        }
        EXPECT_EQ(fontDirOf(reg), c.fontdir);
        EXPECT_EQ(log.text(), c.log);
    }
}

TEST(Options, ParseEdges) {
    Registry reg;
    registerJpeg(reg);
    EXPECT_EQ(opt_ParseString(reg, nullptr), 1);
    // Slot 0 stands where argv keeps the program name and is not parsed, so null is fine there.
    // With a count of 1 there is nothing to parse, even though the array holds a second word.
    char* one[] = {nullptr, const_cast<char*>("-24bit")};
    EXPECT_EQ(opt_ParseArgs(reg, 1, one), 0);  // fewer than two words
    EXPECT_EQ(opt_IsGiven(reg, "24bit"), 0);
    EXPECT_EQ(opt_ParseArgs(reg, 2, one), 0);
    EXPECT_EQ(opt_IsGiven(reg, "24bit"), 1);
    EXPECT_EQ(opt_IsGiven(reg, "nosuch"), 0);
    EXPECT_EQ(opt_IsGiven(nullptr, "24bit"), 0);
    // Parsing into no registry skips every keyword.
    EXPECT_EQ(opt_ParseString(nullptr, "-24bit"), 0);
}

TEST(Options, DisabledOptionsAreNotLookedUpForValues) {
    Registry reg;
    ASSERT_EQ(opt_Register(reg, {1, 1, "n", "N", nullptr, OPTVAL_INT, "v", 4, 0, 0}), 1);
    int v = 0;
    EXPECT_EQ(opt_GetValue(reg, "n", 0, &v), 0);
    EXPECT_EQ(opt_FindEnabled(reg, "n"), nullptr);
    Option* n = opt_Find(reg, "n");
    // The flag is set by hand, because a parse cannot set it while the option is disabled.
    n->given = 1;
    EXPECT_EQ(opt_IsGiven(reg, "n"), 1);  // the flag alone does not look at enabled
    EXPECT_EQ(opt_ParseString(reg, "-n 5"), 1);
    opt_EnableAll(reg);
    EXPECT_EQ(opt_GetValue(reg, "n", 0, &v), 1);
    // The refused "-n 5" stored nothing, so enabling the option reveals the default 4.
    EXPECT_EQ(v, 4);
}

TEST(Options, SplitWordsTable) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    // A quote groups words only at the start of a word, so "a'b c'" splits at its blank and keeps
    // its quotes. A closing quote ends the word even without a blank after it, an empty pair gives
    // no word, and an unclosed quote runs to the end of the text.
    const Case cases[] = {
        {"'a b' c", {"a b", "c"}},
        {"''", {}},
        {"'abc", {"abc"}},
        {"   x   y  ", {"x", "y"}},
        {"it's a'b c'", {"it's", "a'b", "c'"}},
        {"'a''b'", {"a", "b"}},
        {"''x", {"x"}},
        {"a\tb", {"a\tb"}},  // only the blank separates
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A null array with count 0 asks for a new array. Passing an existing one appends to it.
        char** words = nullptr;
        int count = 0;
        ASSERT_EQ(opt_SplitWords(&words, &count, c.text), 0);
        ASSERT_NE(words, nullptr);
        // The count includes the empty slot 0 but not the null at the end: for "x" and "y" it is
        // 3, with the words at 1 and 2 and the null at 3.
        ASSERT_EQ(count, static_cast<int>(c.words.size()) + 1);
        EXPECT_EQ(words[0], nullptr);
        for (std::size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(words[i + 1], c.words[i]);
        EXPECT_EQ(words[count], nullptr);
        opt_FreeWords(words, count);
    }
}

TEST(Options, ManyWordsGrowTheArrayAndAllParse) {
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "w" + std::to_string(i) + " ";
    text += "-incrend off";
    char** words = nullptr;
    int count = 0;
    ASSERT_EQ(opt_SplitWords(&words, &count, text.c_str()), 0);
    // 120 numbered words, "-incrend" and "off" make 122, and slot 0 brings the count to 123.
    ASSERT_EQ(count, 123);
    EXPECT_STREQ(words[1], "w0");
    EXPECT_STREQ(words[49], "w48");
    EXPECT_STREQ(words[50], "w49");
    EXPECT_STREQ(words[120], "w119");
    EXPECT_STREQ(words[122], "off");
    EXPECT_EQ(words[123], nullptr);
    // A further split appends after the words already there.
    ASSERT_EQ(opt_SplitWords(&words, &count, "x y"), 0);
    // Slot 0 is not added again, so 123 + 2 gives 125. "x" takes index 123, where the closing null
    // was, and the null moves to 125.
    ASSERT_EQ(count, 125);
    EXPECT_STREQ(words[124], "y");
    EXPECT_EQ(words[125], nullptr);
    opt_FreeWords(words, count);

    Registry reg;
    registerJpeg(reg);
    EXPECT_EQ(opt_ParseString(reg, text.c_str()), 0);
    EXPECT_EQ(opt_IsGiven(reg, "incrend"), 1);
    EXPECT_EQ(choiceOf(reg), "off");
}

namespace {

// One option with a value of every type.
void registerAll(OptionRegistry* registry) {
    // The first option has seven values, at index 0 to 6 in the order given here. The void and
    // list values carry no default, so the next item after their name is already a type code or
    // the closing 0. A string default may be null, but it must be written as nullptr.
    ASSERT_EQ(opt_Register(registry, {7,
                                      1,
                                      "all",
                                      "All",
                                      "Every type",
                                      OPTVAL_INT,
                                      "i",
                                      7,
                                      OPTVAL_STRING,
                                      "s",
                                      "str",
                                      OPTVAL_DOUBLE,
                                      "d",
                                      2.5,
                                      OPTVAL_CHOICE,
                                      "c",
                                      "a",
                                      "b",
                                      OPTVAL_CHOICE_END,
                                      OPTVAL_FILE,
                                      "f",
                                      nullptr,
                                      OPTVAL_TEXT,
                                      "t",
                                      "txt",
                                      OPTVAL_VOID,
                                      "v",
                                      0,
                                      8,
                                      1,
                                      "files",
                                      "Files",
                                      nullptr,
                                      OPTVAL_LIST,
                                      "names",
                                      0,
                                      9,
                                      1,
                                      "pair",
                                      "Pair",
                                      nullptr,
                                      OPTVAL_INT,
                                      "n",
                                      1,
                                      OPTVAL_LIST,
                                      "rest",
                                      0,
                                      0}),
              1);
    opt_EnableAll(registry);
}

struct AllValues {
    // Starts at a number that is neither the default nor a parsed value, so an answer that was
    // never written is noticed.
    int i = -1;
    const char* s = nullptr;
    double d = -1;
    const char* c = nullptr;
    const char* f = nullptr;
    const char* t = nullptr;
};

AllValues readAll(OptionRegistry* registry) {
    // Each index needs a target of the matching type: int for 0, double for 2 and a string pointer
    // for the others. The order must follow registerAll.
    AllValues v;
    EXPECT_EQ(opt_GetValue(registry, "all", 0, &v.i), 1);
    EXPECT_EQ(opt_GetValue(registry, "all", 1, &v.s), 1);
    EXPECT_EQ(opt_GetValue(registry, "all", 2, &v.d), 1);
    EXPECT_EQ(opt_GetValue(registry, "all", 3, &v.c), 1);
    EXPECT_EQ(opt_GetValue(registry, "all", 4, &v.f), 1);
    EXPECT_EQ(opt_GetValue(registry, "all", 5, &v.t), 1);
    return v;
}

}  // namespace

TEST(Options, DefaultsAnswerUntilParsed) {
    Registry reg;
    registerAll(reg);
    AllValues v = readAll(reg);
    EXPECT_EQ(v.i, 7);
    EXPECT_STREQ(v.s, "str");
    EXPECT_EQ(v.d, 2.5);
    EXPECT_STREQ(v.c, "a");
    EXPECT_EQ(v.f, nullptr);
    EXPECT_STREQ(v.t, "txt");
    int untouched = 42;
    EXPECT_EQ(opt_GetValue(reg, "all", 6, &untouched), 1);  // void: answers, writes nothing
    EXPECT_EQ(untouched, 42);
    // The seven values end at index 6, so 7 is out of range and the target stays untouched.
    EXPECT_EQ(opt_GetValue(reg, "all", 7, &untouched), 0);
    EXPECT_EQ(opt_GetValue(reg, "nosuch", 0, &untouched), 0);
    const char* word = nullptr;
    // A list has no default to fall back on, so it answers nothing until a word was parsed.
    EXPECT_EQ(opt_GetValue(reg, "files", 0, &word), 0);  // an empty list
    auto* first = static_cast<OptionValue*>(list_GetAt(opt_Find(reg, "all")->values, 0));
    EXPECT_EQ(first->intDefault, 7);
}

TEST(Options, ParsesEveryType) {
    Registry reg;
    registerAll(reg);
    LogCapture log;
    // Six words fill the first six values. The void value gets none, and running out of words is
    // no failure.
    EXPECT_EQ(opt_ParseString(reg, "-all 12 new 0.5 b dir 'a text'"), 0);
    EXPECT_EQ(opt_IsGiven(reg, "all"), 1);
    AllValues v = readAll(reg);
    EXPECT_EQ(v.i, 12);
    EXPECT_STREQ(v.s, "new");
    EXPECT_EQ(v.d, 0.5);
    EXPECT_STREQ(v.c, "b");
    EXPECT_STREQ(v.f, "dir");
    EXPECT_STREQ(v.t, "a text");
    EXPECT_EQ(log.text(), "");
    // Garbage is an integer 0, never a failure; a word for the void value always fails.
    EXPECT_EQ(opt_ParseString(reg, "-all zz s 1 a f t void"), 0);
    // The values before the failing one have been stored already, so a bad value does not undo the
    // whole option.
    EXPECT_EQ(readAll(reg).i, 0);
    // The flag was set by the first parse, and the failure clears it again.
    EXPECT_EQ(opt_IsGiven(reg, "all"), 0);
    EXPECT_EQ(log.text(), "ERROR: Bad value 'void' for arg 'all'\n");
    auto* first = static_cast<OptionValue*>(list_GetAt(opt_Find(reg, "all")->values, 0));
    EXPECT_EQ(first->intDefault, 7);  // the default is kept beside the value
}

TEST(Options, ListValues) {
    Registry reg;
    registerAll(reg);
    registerJpeg(reg);
    // The list takes words up to "-24bit", which is then parsed as an option. A single value would
    // have swallowed it.
    EXPECT_EQ(opt_ParseString(reg, "-files a b c -24bit"), 0);
    EXPECT_EQ(opt_IsGiven(reg, "files"), 1);
    EXPECT_EQ(opt_IsGiven(reg, "24bit"), 1);
    const char* word = nullptr;
    for (int n = 0; n < 3; ++n) {
        // For an option whose only value is a list, the index counts the words of that list.
        ASSERT_EQ(opt_GetValue(reg, "files", n, &word), 1);
        EXPECT_EQ(std::string(word), std::string(1, static_cast<char>('a' + n)));
    }
    EXPECT_EQ(opt_GetValue(reg, "files", 3, &word), 0);
    // Words accumulate across strings.
    EXPECT_EQ(opt_ParseString(reg, "-files d"), 0);
    ASSERT_EQ(opt_GetValue(reg, "files", 3, &word), 1);
    EXPECT_STREQ(word, "d");

    // An int, then a list: value 1 is reached through the list, which answers its word 1.
    EXPECT_EQ(opt_ParseString(reg, "-pair 5 x y z"), 0);
    int n = 0;
    ASSERT_EQ(opt_GetValue(reg, "pair", 0, &n), 1);
    EXPECT_EQ(n, 5);
    // Index 0 already belongs to the int, so "x", the list's word 0, is not what either index
    // answers.
    ASSERT_EQ(opt_GetValue(reg, "pair", 1, &word), 1);
    EXPECT_STREQ(word, "y");
}

TEST(Options, ReRegistrationKeepsValuesTakesMessage) {
    Registry reg;
    registerJpeg(reg);
    // The call succeeds, yet the id, label and values of the first registration stay and only the
    // message is replaced. The extra int value is dropped as well.
    ASSERT_EQ(
        opt_Register(reg, {11, 1, "incrend", "Other label", "Second message", OPTVAL_CHOICE,
                           "other", "x", "y", "z", OPTVAL_CHOICE_END, OPTVAL_INT, "n", 3, 0, 0}),
        1);
    EXPECT_EQ(list_Count(reg), 3);
    Option* incrend = opt_Find(reg, "incrend");
    EXPECT_EQ(incrend->id, 1);
    EXPECT_STREQ(incrend->label, "incremental redering");
    EXPECT_STREQ(incrend->message, "Second message");
    ASSERT_EQ(list_Count(incrend->values), 1);
    auto* mode = static_cast<OptionValue*>(list_GetAt(incrend->values, 0));
    EXPECT_STREQ(mode->name, "mode");
    EXPECT_EQ(mode->choiceCount, 2);
    EXPECT_EQ(opt_ParseString(reg, "-incrend off"), 0);
    // "off" is not among the new choices x, y and z, so the original choices must still be in use.
    EXPECT_EQ(choiceOf(reg), "off");
}

// Every item of the list is checked against what its place describes: a list that does not
// match is refused whole, where reading it blindly would take an integer for a pointer.
TEST(Options, MismatchedRegistrationIsRefused) {
    struct Case {
        const char* what;
        // Each item remembers whether it was built from an integer, a double or a string, which is
        // what lets a wrong kind be told apart.
        std::vector<OptionArg> args;
    };
    // The integer 0 is not accepted as a null string, nor as the end of the choices, which needs
    // OPTVAL_CHOICE_END. Lists that simply stop are refused too, without reading past the given
    // count.
    const Case cases[] = {
        {"int for name", {1, 1, 5, "label", "msg", 0, 0}},
        {"string for id", {"x", 1, "n", "l", "m", 0, 0}},
        {"string for type", {1, 1, "n", "l", "m", "oops", 0, 0}},
        {"int for value name", {1, 1, "n", "l", "m", OPTVAL_INT, 3, 4, 0, 0}},
        {"string for int default", {1, 1, "n", "l", "m", OPTVAL_INT, "v", "4", 0, 0}},
        {"double for int default", {1, 1, "n", "l", "m", OPTVAL_INT, "v", 4.5, 0, 0}},
        {"int for string default", {1, 1, "n", "l", "m", OPTVAL_FILE, "f", 0, 0, 0}},
        {"string for double default", {1, 1, "n", "l", "m", OPTVAL_DOUBLE, "d", "1", 0, 0}},
        {"choices ended by 0", {1, 1, "n", "l", "m", OPTVAL_CHOICE, "c", "on", "off", 0, 0}},
        {"no end of values", {1, 1, "n", "l", "m", OPTVAL_INT, "v", 4}},
        {"no end of list", {1, 1, "n", "l", "m", 0}},
        {"bad second option", {1, 1, "good", "l", "m", OPTVAL_INT, "v", 1, 0, 2, 1, "bad", 7}},
        {"default missing", {1, 1, "n", "l", "m", OPTVAL_STRING, "s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registry reg;
        // The array form passes the exact length, so a list that lacks its closing 0 can be
        // tested.
        EXPECT_EQ(opt_Register(reg, c.args.data(), static_cast<int>(c.args.size())), 0);
        // In the case with a bad second option the first one is well formed, yet it must not stay
        // behind either.
        EXPECT_EQ(list_Count(reg), 0);
    }
    EXPECT_EQ(opt_Register(nullptr, {1, 1, "n", "l", "m", 0, 0}), 0);
}

TEST(Options, RegistrationKinds) {
    Registry reg;
    // An integer default for a double is exact and accepted; an unknown type code makes no
    // value; an option without a name is kept but never found.
    ASSERT_EQ(opt_Register(reg, {1, 1, "g", "Gamma", nullptr, OPTVAL_DOUBLE, "v", 2, 99, "odd", 0,
                                 2, 1, nullptr, "Nameless", nullptr, 0, 0}),
              1);
    opt_EnableAll(reg);
    EXPECT_EQ(list_Count(reg), 2);
    double g = 0;
    ASSERT_EQ(opt_GetValue(reg, "g", 0, &g), 1);
    EXPECT_EQ(g, 2.0);
    // Type code 99 uses up its name "odd" and nothing more. The 0 after it then ends the values,
    // which leaves one.
    EXPECT_EQ(list_Count(opt_Find(reg, "g")->values), 1);
    EXPECT_EQ(opt_Find(reg, nullptr), nullptr);
    EXPECT_EQ(opt_FindByName(reg, nullptr), nullptr);
    // The nameless option must not match an empty name either.
    EXPECT_EQ(opt_Find(reg, ""), nullptr);
}

TEST(Options, LabelsAndChoiceNamesAreCut) {
    std::vector<OptionArg> args = {
        1, 1, "pick", "a label that is longer than twenty-nine", nullptr, OPTVAL_CHOICE, "c"};
    std::vector<std::string> names;
    // This makes two more names than the twenty a choice keeps. The surplus is dropped and
    // registration still succeeds.
    for (int i = 0; i < 22; ++i)
        names.push_back("choice" + std::to_string(i));
    names[1] = "abcdefghijklmnopqrstuvwxyz";
    // The arguments point into these strings, so names must not be changed again before
    // opt_Register has run.
    for (const std::string& n : names)
        args.push_back(n.c_str());
    args.insert(args.end(), {OPTVAL_CHOICE_END, 0, 0});
    Registry reg;
    ASSERT_EQ(opt_Register(reg, args.data(), static_cast<int>(args.size())), 1);
    opt_EnableAll(reg);
    Option* pick = opt_Find(reg, "pick");
    // A label keeps 29 characters, which here ends at the first letter of "twenty".
    EXPECT_STREQ(pick->label, "a label that is longer than t");
    auto* value = static_cast<OptionValue*>(list_GetAt(pick->values, 0));
    EXPECT_EQ(value->choiceCount, OPTVAL_CHOICE_MAX);
    // A choice name keeps 19 characters, so the 26 letters end at "s".
    EXPECT_STREQ(value->choices[1], "abcdefghijklmnopqrs");
    EXPECT_EQ(opt_FindChoice(value, "abcdefghijklmnopqrs"), 1);
    EXPECT_EQ(opt_FindChoice(value, "choice19"), 19);
    EXPECT_EQ(opt_FindChoice(value, "choice20"), -1);  // beyond the twentieth
    EXPECT_EQ(opt_ParseString(reg, "-pick abcdefghijklmnopqrs"), 0);
    const char* choice = nullptr;
    ASSERT_EQ(opt_GetValue(reg, "pick", 0, &choice), 1);
    // A failed match would have left the default, "choice0".
    EXPECT_STREQ(choice, "abcdefghijklmnopqrs");
}

TEST(Options, ValueRecords) {
    // This code only marks the end of a choice list, so it makes no value, and neither does an
    // unknown code.
    EXPECT_EQ(opt_NewValue(OPTVAL_CHOICE_END, "x"), nullptr);
    EXPECT_EQ(opt_NewValue(9, "x"), nullptr);
    EXPECT_EQ(opt_NewValue(19, "x"), nullptr);

    struct Case {
        int type;
        const char* word;  // parsed after a first successful parse of "1"
        int result;
    };
    const Case cases[] = {
        {OPTVAL_INT, nullptr, 1},  {OPTVAL_DOUBLE, nullptr, 1}, {OPTVAL_STRING, nullptr, 1},
        {OPTVAL_FILE, nullptr, 1}, {OPTVAL_TEXT, nullptr, 1},   {OPTVAL_CHOICE, nullptr, 0},
        {OPTVAL_CHOICE, "2", 1},   {OPTVAL_CHOICE, "3", 0},     {OPTVAL_VOID, "1", 0},
        {OPTVAL_LIST, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        OptionValue* v = opt_NewValue(c.type, "v");
        ASSERT_NE(v, nullptr);
        // Only a choice accepts choice words. It needs them before the parse below, as a word that
        // is not listed fails.
        EXPECT_EQ(opt_AddChoices(v, {"1", "2"}), c.type == OPTVAL_CHOICE ? 1 : 0);
        EXPECT_EQ(opt_ParseValue(v, "1"), c.type == OPTVAL_VOID ? 0 : 1);
        EXPECT_EQ(opt_ParseValue(v, c.word), c.result);
        // This also runs for the choice and the list, which refuse the null word but must show
        // empty scalar fields as well.
        if (!c.word) {
            // A null word clears a scalar.
            EXPECT_EQ(v->intValue, 0);
            EXPECT_EQ(v->doubleValue, 0.0);
            EXPECT_EQ(v->stringValue, nullptr);
        }
        opt_FreeValue(v);
    }

    OptionValue* s = opt_NewValue(OPTVAL_STRING, "s");
    EXPECT_EQ(opt_SetDefault(s, {"d"}), 1);
    EXPECT_EQ(opt_SetValue(s, {"c"}), 1);
    // An integer for a string value is refused, and the "c" set before stays, as checked below.
    EXPECT_EQ(opt_SetValue(s, {3}), 0);
    // The default and the current value are kept apart, so setting one leaves the other alone.
    EXPECT_STREQ(s->stringDefault, "d");
    EXPECT_STREQ(s->stringValue, "c");
    opt_FreeValue(s);
    OptionValue* list = opt_NewValue(OPTVAL_LIST, "l");
    EXPECT_EQ(opt_SetValue(list, {"w"}), 1);
    // A word can be added to a list as its value but not as a default, so the count stays at 1.
    EXPECT_EQ(opt_SetDefault(list, {"w"}), 0);
    EXPECT_EQ(list->wordCount, 1);
    opt_FreeValue(list);
    OptionValue* c = opt_NewValue(OPTVAL_CHOICE, "c");
    // For a choice the default is the set of words itself, closed by its end code.
    EXPECT_EQ(opt_SetDefault(c, {"x", "y", OPTVAL_CHOICE_END}), 1);
    EXPECT_EQ(opt_SetDefault(c, {"z", 5}), 0);  // refused whole
    // "z" was valid on its own, but the 5 after it spoils the call, so neither is added.
    EXPECT_EQ(c->choiceCount, 2);
    // The null is skipped without failing the call, and "w" makes the third choice.
    EXPECT_EQ(opt_AddChoices(c, {nullptr, "w"}), 1);
    EXPECT_EQ(c->choiceCount, 3);
    EXPECT_EQ(opt_FindChoice(c, nullptr), -1);
    opt_FreeValue(c);

    Option* o = opt_Create(5, "o", nullptr);
    // A null label is stored as an empty string, unlike a null message, which stays null.
    EXPECT_STREQ(o->label, "");
    // The OR is 0 only if both flags are, so a new option is neither given nor enabled.
    EXPECT_EQ(o->given | o->enabled, 0);
    // With a null target the call only tells whether the value exists: 0 here, and 1 once a value
    // has been added.
    EXPECT_EQ(opt_GetNthValue(o, 0, nullptr), 0);
    // The value now belongs to the option, so the test releases only the option.
    EXPECT_EQ(opt_AddValue(o, opt_NewValue(OPTVAL_INT, "i")), 1);
    EXPECT_EQ(opt_GetNthValue(o, 0, nullptr), 1);
    EXPECT_EQ(opt_AddValue(o, nullptr), 0);
    opt_Release(o);
}
