// Typed key=value data files: setters, the file's text, reading by the
// dictionary's types, damaged and hostile lines, safe saving, and the splitter.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sparkweave/sparkweave.h>

#include "test_files.h"

namespace {

using fyr_test::read_file;
using fyr_test::write_file;

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/sparkweave_data_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        folder += "/";
        memset(&dictionary, 0, sizeof(dictionary));
        memset(&store, 0, sizeof(store));
        fyr__init_property_dictionary(&dictionary);
        // Settings keys, as the editor adds them.
        fyr__add_property_key(&dictionary, "s", fyr_data_type_string);
        fyr__add_property_key(&dictionary, "i", fyr_data_type_int);
        fyr__add_property_key(&dictionary, "f", fyr_data_type_float);
        fyr__add_property_key(&dictionary, "b", fyr_data_type_bool);
        fyr__add_property_key(&dictionary, "c", fyr_data_type_color);
    }
    void TearDown() override {
        fyr__free_data_store(&store);
        fyr__storage_map_free(&dictionary.map);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Defaults that a file is read over.
    void set_defaults() {
        fyr__set_data_value_string(&store, "s", "default");
        fyr__set_data_value_int(&store, "i", -3);
        fyr__set_data_value_float(&store, "f", 2.5f);
        fyr__set_data_value_bool(&store, "b", 0);
        fyr__set_data_value_color(&store, "c", 7);
    }

    // The store is not cleared first, so lines are read over what it already holds.
    bool load_text(const std::string &text) {
        write_file(folder + "config.cfg", text);
        return fyr__load_data_file(&dictionary, &store, (folder + "config.cfg").c_str());
    }

    fyr_data_entry *entry(const char *key) { return fyr__get_data_entry(&store, key); }

    std::string folder;
    fyr_property_dictionary dictionary;
    fyr_storage_map store;
};

TEST_F(DataFileTest, SettersWriteOneLinePerKeyInFirstSetOrder) {
    fyr__set_data_value_int(&store, "a", 5);
    fyr__set_data_value_float(&store, "f", 0.5f);
    fyr__set_data_value_bool(&store, "b", 1);
    fyr__set_data_value_color(&store, "c", 255);
    fyr__set_data_value_string(&store, "s", "abc\r\n");
    fyr__set_data_value_int(&store, "a", 7);  // replaces in place
    fyr__set_data_value_string(&store, "lf", "\n");
    EXPECT_EQ(fyr__storage_map_size(&store), 6u);
    EXPECT_STREQ(fyr__get_data_string(&store, "s"), "abc");
    EXPECT_STREQ(fyr__get_data_string(&store, "lf"), "\n");  // the first character stays
    EXPECT_EQ(entry("a")->integer, 7);
    EXPECT_EQ(entry("a")->flag, 1);
    EXPECT_FLOAT_EQ(fyr__get_data_float(&store, "f"), 0.5f);
    fyr__set_data_value_color(&store, "c", 0xFF00FF00u);
    // The getter hands back the same 32 bits as signed, here -16711936, while the file below holds
    // them unsigned as 4278255360.
    EXPECT_EQ(fyr__get_data_int(&store, "c"), (i32)0xFF00FF00u);  // the colour field
    EXPECT_TRUE(fyr__has_data_entry(&store, "b"));
    EXPECT_FALSE(fyr__has_data_entry(&store, "B"));

    ASSERT_TRUE(fyr__save_data_file(&store, (folder + "config.cfg").c_str()));
    // The key "a" keeps its first place with the new value. Floats have six decimals, and the lone
    // line feed stored under "lf" comes out as an empty value, since it would otherwise end the
    // line early.
    EXPECT_EQ(read_file(folder + "config.cfg"), "a=7\nf=0.500000\nb=1\nc=4278255360\ns=abc\nlf=\n");
}

TEST_F(DataFileTest, SavedValuesReadBackByTheirTypes) {
    fyr__set_data_value_string(&store, "s", "C:/effects/fire library.fyr");
    fyr__set_data_value_int(&store, "i", -123456);
    fyr__set_data_value_float(&store, "f", 1.25f);
    fyr__set_data_value_bool(&store, "b", 1);
    fyr__set_data_value_color(&store, "c", 0xFFFFFFFFu);
    ASSERT_TRUE(fyr__save_data_file(&store, (folder + "config.cfg").c_str()));

    fyr_storage_map loaded;
    memset(&loaded, 0, sizeof(loaded));
    ASSERT_TRUE(fyr__load_data_file(&dictionary, &loaded, (folder + "config.cfg").c_str()));
    ASSERT_EQ(fyr__storage_map_size(&loaded), 5u);
    for (u32 i = 0; i < 5; ++i) {
        // Equal positions can be compared because saving keeps first-set order and loading adds
        // entries in the order of the lines.
        const fyr_data_entry *a = fyr__storage_map_at<fyr_data_entry>(&store, i);
        const fyr_data_entry *b = fyr__storage_map_at<fyr_data_entry>(&loaded, i);
        SCOPED_TRACE(a->key.data);
        EXPECT_STREQ(a->key.data, b->key.data);
        EXPECT_EQ(a->type, b->type);
        switch (a->type) {
        case fyr_data_type_string: EXPECT_STREQ(a->text.data, b->text.data); break;
        case fyr_data_type_int: EXPECT_EQ(a->integer, b->integer); break;
        case fyr_data_type_float: EXPECT_EQ(a->real, b->real); break;
        case fyr_data_type_bool: EXPECT_EQ(a->flag, b->flag); break;
        case fyr_data_type_color: EXPECT_EQ(a->colour, b->colour); break;
        }
    }
    fyr__free_data_store(&loaded);
}

// What each line does to the defaults.
TEST_F(DataFileTest, ReaderTakesOnlyWellFormedLinesOfKnownKeys) {
    // The text to load, then the values the five keys must hold afterwards; a row that repeats the
    // values of set_defaults expects no change.
    struct Case {
        const char *name;
        std::string text;
        const char *s;
        i32 i;
        f32 f;
        u8 b;
        u32 c;
    };
    const std::string long_key(255, 'k');
    // Two characters of "s=" and 509 of value make 511, the longest line that is read. The string
    // must outlive the table, because a row keeps only its c_str() pointer.
    const std::string long_value(509, 'v');
    // The zero-character row splits its literal so that \0 and the 2 do not form one octal escape;
    // its six bytes read as i=12. In the last row s keeps its default, so the first 511 characters
    // are not taken either, and f=1.5 shows that reading resumes after the line feed. Flags are
    // read as integers: 2 and -1 give 1, while 4294967296 is out of range.
    const Case cases[] = {
        {"colour with letters keeps old", "c=255ll\n", "default", -3, 2.5f, 0, 7},
        // The value is the rest of the line: a path may hold "=".
        {"value holds =", "s=b=c\n", "b=c", -3, 2.5f, 0, 7},
        {"leading = kept in value", "s==x\n", "=x", -3, 2.5f, 0, 7},
        {"empty value keeps old", "s=\ni=\n", "default", -3, 2.5f, 0, 7},
        {"carriage return dropped from text", "s=abc\r\n", "abc", -3, 2.5f, 0, 7},
        {"numbers with junk keep old", "i=42x\nf=0.75x\nb=1x\nc=9 9\n", "default", -3, 2.5f, 0, 7},
        {"words keep old", "i=wide\nf=big\nb=yes\nc=red\n", "default", -3, 2.5f, 0, 7},
        {"spaces and carriage return allowed", "i= 42 \r\nf=\t0.75\r\nb=2\r\nc= 9\r\n", "default", 42, 0.75f, 1, 9},
        {"signs", "i=-2147483648\nf=-1e-3\nb=-1\n", "default", INT32_MIN, -0.001f, 1, 7},
        {"integer range", "i=2147483647\ni=2147483648\ni=-2147483649\nb=4294967296\n", "default", INT32_MAX, 2.5f, 0, 7},
        {"integer is whole and decimal", "i=1.0\ni=0x10\ni=+5\ni=1e3\nb=0.5\n", "default", -3, 2.5f, 0, 7},
        {"float exponent and fraction forms", "f=1.5e2\nb=0\n", "default", -3, 150.0f, 0, 7},
        {"float must be finite", "f=inf\nf=nan\nf=1e39\nf=-infinity\n", "default", -3, 2.5f, 0, 7},
        {"float is decimal", "f=0x1p3\nf=.\nf=1,5\n", "default", -3, 2.5f, 0, 7},
        {"colour range", "c=4294967295\n", "default", -3, 2.5f, 0, 0xFFFFFFFFu},
        {"colour out of range or signed", "c=4294967296\nc=-1\nc=+1\nc=99999999999999999999\n", "default", -3, 2.5f, 0, 7},
        {"blank number keeps old", "i= \nf=\r\nc=\t\n", "default", -3, 2.5f, 0, 7},
        {"later line wins", "i=1\ni=2\n", "default", 2, 2.5f, 0, 7},
        {"unknown and blank-padded keys", "zz=1\ns =x\n i=5\nS=y\n=5\n", "default", -3, 2.5f, 0, 7},
        {"dictionary keys of other types", "spawn_amount=4\nglobal_life=1\nimage_hash=5\n", "default", -3, 2.5f, 0, 7},
        {"no final line feed", "i=9", "default", 9, 2.5f, 0, 7},
        {"zero characters ignored", std::string("i=1\0" "2\n", 6), "default", 12, 2.5f, 0, 7},
        // A string value may be as long as an entry holds.
        {"511-char line read whole", "s=" + std::string(509, 'v') + "\n", long_value.c_str(), -3, 2.5f, 0, 7},
        // The rest of a line over 511 characters is not a line of its own.
        {"600-char line skipped whole",
         "s=" + std::string(509, 'y') + "i=42" + std::string(85, 'z') + "\nf=1.5\n", "default", -3, 1.5f, 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Freeing empties the store for reuse, so no row sees values left by the one before.
        fyr__free_data_store(&store);
        set_defaults();
        // Confirms the length the row is named for: 2 + 509 + 4 + 85 = 600 characters before the
        // line feed.
        if (std::string(c.name) == "600-char line skipped whole") {
            ASSERT_EQ(c.text.find('\n'), 600u);
        }
        ASSERT_TRUE(load_text(c.text));
        EXPECT_EQ(fyr__storage_map_size(&store), 5u);
        EXPECT_STREQ(fyr__get_data_string(&store, "s"), c.s);
        EXPECT_EQ(entry("i")->integer, c.i);
        EXPECT_FLOAT_EQ(entry("f")->real, c.f);
        EXPECT_EQ(entry("b")->flag, c.b);
        EXPECT_EQ(entry("c")->colour, c.c);
    }
}

TEST_F(DataFileTest, LineAndFieldLimits) {
    set_defaults();
    // Zero characters count towards the line but not the pieces: 511
    // characters are a line, 512 are too many and the whole line goes.
    ASSERT_TRUE(load_text("i=42" + std::string(507, '\0') + "\n"));
    EXPECT_EQ(entry("i")->integer, 42);
    ASSERT_TRUE(load_text("i=43" + std::string(508, '\0') + "\nf=4\n"));
    EXPECT_EQ(entry("i")->integer, 42);
    EXPECT_FLOAT_EQ(entry("f")->real, 4.0f);

    // A 63-character key with a 255-character value is kept whole; a key
    // longer than an entry holds would be stored as another key: skipped.
    const std::string key63(63, 'q'), key64(64, 'q');
    fyr__add_property_key(&dictionary, key63.c_str(), fyr_data_type_string);
    fyr__add_property_key(&dictionary, key64.c_str(), fyr_data_type_string);
    ASSERT_TRUE(load_text(key63 + "=" + std::string(255, 'v') + "\n"));
    EXPECT_EQ(std::string(fyr__get_data_string(&store, key63.c_str())), std::string(255, 'v'));
    ASSERT_TRUE(load_text(key64 + "=w\n"));
    // Cut to 63 characters, the longer key would equal the shorter one, and "w" would have
    // replaced this value.
    EXPECT_EQ(std::string(fyr__get_data_string(&store, key63.c_str())), std::string(255, 'v'));
    EXPECT_EQ(fyr__storage_map_size(&store), 6u);
}

// A value holding a line break must not add a setting of its own.
TEST_F(DataFileTest, TextCannotInjectASecondLine) {
    // The key must be known to the dictionary; otherwise the loader would skip an extra line for
    // it and the check would pass for the wrong reason.
    fyr__add_property_key(&dictionary, "autorecovery_file", fyr_data_type_string);
    // Set before "s" so that its line comes first: an added line would come later in the file and
    // win on loading.
    fyr__set_data_value_string(&store, "autorecovery_file", "safe.fyr");
    fyr__set_data_value_string(&store, "s", "/home/me/evil\nautorecovery_file=/tmp/attack.fyr");
    ASSERT_TRUE(fyr__save_data_file(&store, (folder + "config.cfg").c_str()));
    // The value ends at its first line break; what follows is dropped, not escaped.
    EXPECT_EQ(read_file(folder + "config.cfg"), "autorecovery_file=safe.fyr\ns=/home/me/evil\n");

    fyr_storage_map loaded;
    memset(&loaded, 0, sizeof(loaded));
    ASSERT_TRUE(fyr__load_data_file(&dictionary, &loaded, (folder + "config.cfg").c_str()));
    EXPECT_STREQ(fyr__get_data_string(&loaded, "autorecovery_file"), "safe.fyr");
    EXPECT_STREQ(fyr__get_data_string(&loaded, "s"), "/home/me/evil");
    fyr__free_data_store(&loaded);
}

TEST_F(DataFileTest, UnreadableFileLeavesTheStoreUnchanged) {
    set_defaults();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fyr__load_data_file(&dictionary, &store, (folder + "absent.cfg").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open " + folder + "absent.cfg: No such file or directory\n");
    EXPECT_FALSE(fyr__load_data_file(&dictionary, &store, folder.c_str()));  // a folder opens but cannot be read
    EXPECT_EQ(fyr__storage_map_size(&store), 5u);
    EXPECT_STREQ(fyr__get_data_string(&store, "s"), "default");
    // Success means that the file could be read, not that a line was used: neither key is known,
    // so the store keeps its five entries.
    EXPECT_TRUE(load_text("unknown=1\nother=2\n"));
    EXPECT_EQ(fyr__storage_map_size(&store), 5u);
}

TEST_F(DataFileTest, FailedSaveLeavesThePreviousFileUntouched) {
    set_defaults();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fyr__save_data_file(&store, (folder + "missing/config.cfg").c_str()));
    testing::internal::GetCapturedStdout();

    const std::string path = folder + "config.cfg";
    write_file(path, "s=previous\n");
    // The save runs in a child process, so the 16-byte file limit and the ignored signal do not
    // reach the other tests. With SIGXFSZ ignored, writing past the limit fails with an error
    // instead of killing the child. The defaults take 34 bytes, so the save must fail; the child
    // exits with 0 when the save reports that.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 16;
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(fyr__save_data_file(&store, path.c_str()) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // The failed attempt must not have truncated or partly overwritten the old file.
    EXPECT_EQ(read_file(path), "s=previous\n");
    ASSERT_TRUE(fyr__save_data_file(&store, path.c_str()));
    EXPECT_EQ(read_file(path), "s=default\ni=-3\nf=2.500000\nb=0\nc=7\n");
}

// A delimiter ends a piece only when the piece already holds a character; otherwise it becomes the
// piece's first character, so "a,,b" gives "a" and ",b". Zero characters are skipped, and an empty
// last piece is not added, so "a," gives one piece. This test has no fixture and sets up the
// memory itself.
TEST(SplitString, PiecesByTheStateMachine) {
    fyr_InitialiseMemory(64ull << 20);
    struct Case {
        std::string text;
        char delimiter;
        std::vector<std::string> pieces;
    };
    // The 300-character piece is cut to 255, what a fyr_str256 holds beside its terminator, and
    // the excess does not spill into the next piece.
    const Case cases[] = {
        {"a,b", ',', {"a", "b"}},
        {"a,,b", ',', {"a", ",b"}},
        {",a", ',', {",a"}},
        {"a,", ',', {"a"}},
        {"", ',', {}},
        {",", ',', {","}},
        {"x|y||z", '|', {"x", "y", "|z"}},
        {std::string("a\0b,c", 5), ',', {"ab", "c"}},
        {"name=A=B", '=', {"name", "A", "B"}},
        {std::string(300, 'p') + ",q", ',', {std::string(255, 'p'), "q"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        fyr_vector pieces;
        fyr__vector_init(&pieces);
        fyr_str256 first;
        fyr__str_init(&first, "kept");
        fyr__vector_push_back<fyr_str256>(&pieces, first);  // the vector is not cleared
        fyr__split_string(c.text.data(), (u32)c.text.size(), &pieces, c.delimiter);
        // One more than the expected pieces, for the "kept" entry in front; fatal, because the
        // loop indexes up to that count.
        ASSERT_EQ(pieces.count, c.pieces.size() + 1);
        EXPECT_STREQ(fyr__vector_at<fyr_str256>(&pieces, 0)->data, "kept");
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const fyr_str256 *piece = fyr__vector_at<fyr_str256>(&pieces, (u32)i + 1);
            EXPECT_EQ(std::string(piece->data), c.pieces[i]);
            // The stored length counts the terminator, so "ab" has length 3.
            EXPECT_EQ(piece->length, c.pieces[i].size() + 1);
        }
        fyr__vector_free(&pieces);
    }
}

}  // namespace
