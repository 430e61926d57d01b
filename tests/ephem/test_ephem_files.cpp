// The loader and its files: what may be opened (regular files only, never
// blocking), files that shrink while in use, and conversions that never
// lose a file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ephem_direct.h"
#include "velkar.h"
#include "velkar_ephem.h"

namespace {

using velkar::test::source_path;

// Reads raw bytes without skipping whitespace. A file that cannot be opened gives an empty vector,
// so a missing output fails the comparisons below instead of passing them.
std::vector<char> slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes are in place before a test opens or truncates the file.
void spit(const std::string &p, const std::vector<char> &b) {
    std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

// A fresh folder of its own for each test, removed with what it holds.
struct Folder {
    std::string path;
    // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
    // not a string literal.
    Folder() {
        char t[] = "/tmp/velkar_files_XXXXXX";
        path = ::mkdtemp(t);
    }
    // rm removes FIFOs and symbolic links without opening or following them, so cleaning up
    // neither blocks nor touches files outside the folder.
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    // The operator / binds tighter than +, so f / "a" + ": text" is the full path followed by the
    // text, as the expected messages below use it.
    std::string operator/(const std::string &n) const { return path + "/" + n; }
    // The names come in whatever order readdir gives them, so the tests compare only how many
    // there are.
    std::vector<std::string> entries() const {
        std::vector<std::string> v;
        if (DIR *d = ::opendir(path.c_str())) {
            while (dirent *e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    v.push_back(e->d_name);
            ::closedir(d);
        }
        return v;
    }
};

// A hang is a failure: the test is ended by SIGALRM after 30 s.
struct Deadline {
    // The alarm belongs to the whole process, so the destructor cancels it before the next test
    // runs. Tests declare the Deadline before their Folder, which puts the folder's removal under
    // the limit too.
    Deadline() { ::alarm(30); }
    ~Deadline() { ::alarm(0); }
};

// With out given, the handle passes to the caller, who must close it. Without it, the handle is
// closed here, whatever code the open returned.
int open_msg(const std::string &p, std::string &msg, velkar_ephem **out = nullptr) {
    velkar_ephem *e = nullptr;
    char m[1024] = "";
    const int rc = velkar_ephem_open(p.c_str(), &e, m, sizeof m);
    msg = m;
    if (out)
        *out = e;
    else
        velkar_ephem_close(e);
    return rc;
}

TEST(EphemFiles, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    Deadline dl;
    Folder f;
    for (const char *n : {"header.405", "ascp1999.405", "ascp2000.405"})
        spit(f / n, slurp(source_path((std::string("tests/data/ascii405/") + n).c_str())));
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing here
    // does, so a plain open would hang until the alarm.
    ASSERT_EQ(::mkfifo((f / "de.bin").c_str(), 0600), 0);
    ::mkdir((f / "folder.bin").c_str(), 0700);
    struct Case {
        std::string path, phrase;
    } cases[] = {
        {f / "de.bin", ": not a regular file: it is a FIFO (named pipe)"},
        {f / "folder.bin", ": not a regular file: it is a folder"},
        {"/dev/null", ": not a regular file: it is a character device"},
        {"/dev/zero", ": not a regular file: it is a character device"},
    };
    for (const Case &c : cases) {
        std::string msg;
        EXPECT_EQ(open_msg(c.path, msg), VELKAR_EPHEM_E_IO) << c.path;
        // The whole message is compared, so it must be the path and the phrase with nothing after
        // them.
        EXPECT_EQ(msg, c.path + c.phrase);
    }
    // A FIFO among the ASCII form's data files, found beside the header.
    std::string msg;
    // The folder has to open cleanly first, so that the refusal after the next step can only be
    // due to the FIFO.
    ASSERT_EQ(open_msg(f / "header.405", msg), 0) << msg;
    ASSERT_EQ(::mkfifo((f / "ascp2001.405").c_str(), 0600), 0);
    EXPECT_EQ(open_msg(f / "header.405", msg), VELKAR_EPHEM_E_IO);
    EXPECT_EQ(msg, f / "ascp2001.405" + ": not a regular file: it is a FIFO (named pipe)");
    // A FIFO as the header beside a data file.
    ::unlink((f / "ascp2001.405").c_str());
    ::unlink((f / "header.405").c_str());
    // The old header had to go first, since mkfifo fails on a name that exists. The earlier FIFO
    // is gone as well, so the error must name this one.
    ASSERT_EQ(::mkfifo((f / "header.405").c_str(), 0600), 0);
    EXPECT_EQ(open_msg(f / "ascp2000.405", msg), VELKAR_EPHEM_E_IO);
    EXPECT_EQ(msg, f / "header.405" + ": not a regular file: it is a FIFO (named pipe)");
}

TEST(EphemFiles, AFileThatShrinksWhileOpenIsAnErrorNotACrash) {
    Deadline dl;
    Folder f;
    std::unique_ptr<JPLEphemType> im(new JPLEphemType);
    {
        const std::string p = f / "de405.bin";
        spit(p, slurp(source_path("data/de405.bin")));
        velkar_ephem *e = nullptr;
        std::string msg;
        ASSERT_EQ(open_msg(p, msg, &e), 0) << msg;
        // The cut comes after the open, so sizes checked at the open no longer hold. Reading a
        // memory mapping beyond the new end would raise SIGBUS; an error code is required instead.
        ASSERT_EQ(::truncate(p.c_str(), 4000000), 0);
        char m[1024];
        // This date is in record (2470000.5 - 2436912.5) / 32 = 1034, which starts at byte (2 +
        // 1034) * 8144 = 8437184, far beyond the cut at 4000000.
        EXPECT_EQ(velkar_ephem_build_image(e, 2470000.5, im.get(), m, sizeof m),
                  VELKAR_EPHEM_E_TRUNCATED);
        EXPECT_NE(std::string(m).find(p + ": truncated: the file ended at offset"),
                  std::string::npos)
            << m;
        velkar_ephem_check_result r;
        EXPECT_EQ(velkar_ephem_check(e, &r, nullptr, nullptr, nullptr, m, sizeof m),
                  VELKAR_EPHEM_E_TRUNCATED);
        EXPECT_EQ(r.sound, 0);
        velkar_ephem_close(e);
    }
    {
        for (const char *n : {"header.405", "ascp1999.405", "ascp2000.405"})
            spit(f / n, slurp(source_path((std::string("tests/data/ascii405/") + n).c_str())));
        velkar_ephem *e = nullptr;
        std::string msg;
        ASSERT_EQ(open_msg(f / "header.405", msg, &e), 0) << msg;
        velkar_ephem_info info;
        velkar_ephem_get_info(e, &info);
        // One block holds 1018 numbers of at least 23 characters, more than 23000 bytes, so the
        // cut falls inside the file's first block.
        ASSERT_EQ(::truncate((f / "ascp2000.405").c_str(), 20000), 0);
        char m[1024];
        // One day before the end lies in the last record, which is in the shortened file. Any
        // error code will do, but the message must name that file.
        EXPECT_NE(velkar_ephem_build_image(e, info.end_jd - 1.0, im.get(), m, sizeof m), 0);
        EXPECT_NE(std::string(m).find(f / "ascp2000.405"), std::string::npos) << m;
        velkar_ephem_close(e);
    }
}

// Returns the code of the step that failed, with that step's message. The input stays open while
// the output is written, so the library can compare the two files.
int convert(const std::string &in, const std::string &out, std::string &msg) {
    velkar_ephem *e = nullptr;
    if (int rc = open_msg(in, msg, &e)) return rc;
    char m[1024];
    const int rc = velkar_ephem_write_binary(e, out.c_str(), 0, 0, m, sizeof m);
    msg = m;
    velkar_ephem_close(e);
    return rc;
}

TEST(EphemFiles, ConvertNeverLosesAFile) {
    Deadline dl;
    Folder f;
    const std::vector<char> de200 = slurp(source_path("tests/data/de200_excerpt.bin"));
    const std::string in = f / "in.bin";
    spit(in, de200);
    // A hard link is the same file under another path, so comparing names would miss it; only the
    // device and inode show it.
    ASSERT_EQ(::link(in.c_str(), (f / "link.bin").c_str()), 0);
    ASSERT_EQ(::mkfifo((f / "fifo.bin").c_str(), 0600), 0);
    ::mkdir((f / "folder.bin").c_str(), 0700);
    struct Case {
        std::string out, phrase;
    } refused[] = {
        {in, ": the same file as the input " + in + " (same device and inode); nothing written"},
        {f / "link.bin", ": the same file as the input " + in},
        {f / "fifo.bin", ": not a regular file: it is a FIFO (named pipe); nothing written"},
        {f / "folder.bin", ": not a regular file: it is a folder"},
        {"/dev/null", ": not a regular file: it is a character device"},
    };
    for (const Case &c : refused) {
        std::string msg;
        // A bad output is an argument error, unlike the I/O error that the same kinds of file give
        // as input. The message must start with the output's path.
        EXPECT_EQ(convert(in, c.out, msg), VELKAR_EPHEM_E_ARGUMENT) << c.out;
        EXPECT_EQ(msg.rfind(c.out + ": ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.phrase), std::string::npos) << msg;
    }
    EXPECT_EQ(slurp(in), de200);
    struct stat st;
    // Renaming a finished file over /dev/null would leave a regular file in its place, so its type
    // is checked after the refusals.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A conversion that fails half way (a record that is not a number)
    // leaves the existing output as it was and no temporary file behind.
    std::vector<char> bad = de200;
    const double nan = std::nan("");
    // Records here are 6608 bytes and follow two header records, so this is double 40 of record 2.
    // The header and the first two records stay good, and the failure comes after the conversion
    // has begun.
    std::memcpy(&bad[4 * 6608 + 8 * 40], &nan, 8);
    spit(f / "bad.bin", bad);
    const std::string out = f / "out.bin";
    spit(out, {'k', 'e', 'e', 'p'});
    ::chmod(out.c_str(), 0640);
    // Listed once out.bin exists, so a larger count later can only mean a leftover file.
    const auto before = f.entries();
    std::string msg;
    EXPECT_EQ(convert(f / "bad.bin", out, msg), VELKAR_EPHEM_E_FORMAT);
    EXPECT_NE(msg.find("not a number"), std::string::npos) << msg;
    EXPECT_EQ(slurp(out), (std::vector<char>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(f.entries().size(), before.size());

    // A good conversion replaces it, with its permissions.
    ASSERT_EQ(convert(in, out, msg), 0) << msg;
    EXPECT_EQ(slurp(out), de200);
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The mask drops the file type bits. The mode was set to 0640 beforehand, so a replacement
    // that merely took default permissions would normally differ.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(f.entries().size(), before.size());

    // Through a symbolic link: the file it names is replaced, the link stays.
    const std::string target = f / "target.bin";
    spit(target, {'x'});
    ASSERT_EQ(::symlink(target.c_str(), (f / "sym.bin").c_str()), 0);
    ASSERT_EQ(convert(in, f / "sym.bin", msg), 0) << msg;
    EXPECT_EQ(slurp(target), de200);
    // lstat looks at the link itself, where stat would follow it to the target and could not tell
    // whether the link had been replaced.
    ASSERT_EQ(::lstat((f / "sym.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // The ASCII form: none of its data files may be the output.
    Folder a;
    for (const char *n : {"header.405", "ascp1999.405", "ascp2000.405"})
        spit(a / n, slurp(source_path((std::string("tests/data/ascii405/") + n).c_str())));
    const std::vector<char> data = slurp(a / "ascp1999.405");
    // The path opened is the header's, so the output has to be compared with every file the handle
    // reads, not just with that path.
    EXPECT_EQ(convert(a / "header.405", a / "ascp1999.405", msg), VELKAR_EPHEM_E_ARGUMENT);
    EXPECT_NE(msg.find("the same file as the input"), std::string::npos) << msg;
    EXPECT_EQ(slurp(a / "ascp1999.405"), data);
    // A new name in the same folder is accepted, so the refusal above was about the file and not
    // the folder.
    ASSERT_EQ(convert(a / "header.405", a / "de405.bin", msg), 0) << msg;

    // An SPK's records, written with DE number 0, read back (the written
    // file is opened and compared before it is renamed into place).
    ASSERT_EQ(convert(source_path("tests/data/de405_excerpt.bsp"), a / "spk.bin", msg), 0) << msg;
    velkar_ephem *e = nullptr;
    ASSERT_EQ(open_msg(a / "spk.bin", msg, &e), 0) << msg;
    velkar_ephem_info info;
    velkar_ephem_get_info(e, &info);
    EXPECT_EQ(info.de_number, 0);
    EXPECT_EQ(info.num_records, 4);
    velkar_ephem_close(e);
}

}  // namespace
