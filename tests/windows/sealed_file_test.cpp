// The protected store's file on Windows: sealed with the real DPAPI (Wine implements it), read
// back, and refused when it was edited, sealed elsewhere or is not ours at all.
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <bcrypt.h>
#include <dpapi.h>
#include <gtest/gtest.h>

#include "sealed_file_windows.h"
#include "support.h"

namespace movani {
namespace {

class SealedFileTest : public testing::Test {
protected:
    test::TemporaryFolder temporary;
    // A folder that does not exist yet: the first save makes it and its parent.
    std::string folder = temporary.utf8Path() + "\\Movani\\Movani Station";
    SealedSecretFile file{folder};

    std::string readAll() const {
        std::ifstream in(file.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeAll(const std::string& bytes) const {
        std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // A file in our layout around `blob`, with a correct digest: only DPAPI can refuse it.
    static std::string framed(const std::string& blob) {
        std::string bytes(SealedSecretFile::kMagic, sizeof SealedSecretFile::kMagic);
        bytes += blob;
        std::string digest(32, '\0');
        BCRYPT_ALG_HANDLE sha256 = nullptr;
        BCryptOpenAlgorithmProvider(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        BCryptHash(sha256, nullptr, 0, reinterpret_cast<BYTE*>(bytes.data()),
                   static_cast<ULONG>(bytes.size()), reinterpret_cast<BYTE*>(digest.data()), 32);
        BCryptCloseAlgorithmProvider(sha256, 0);
        return bytes + digest;
    }
};

TEST_F(SealedFileTest, ValuesAreSealedAndReadBack) {
    SealedSecrets none = file.load();
    EXPECT_TRUE(none.values.empty());
    EXPECT_FALSE(none.refused) << "no file yet is an empty store, not a refused one";

    const SecretValues values{{"device_token", "tok-7f3a9c1e5b2d4f60"},
                              {"storage_key", "q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA="},
                              {"device_private_pem", "-----BEGIN PRIVATE KEY-----\nMIGH\n"},
                              {"note", "\xE2\x82\xA6 500 \xE1\xBB\x8C\xCC\x80y\xE1\xBB\x8D"},
                              {"empty", ""}};
    file.save(values);
    SealedSecrets back = file.load();
    EXPECT_FALSE(back.refused) << *back.refused;
    EXPECT_EQ(back.values, values);

    const std::string bytes = readAll();
    EXPECT_EQ(bytes.compare(0, 8, "MVSECRT1"), 0);
    EXPECT_EQ(bytes.find("tok-7f3a9c1e5b2d4f60"), std::string::npos) << "the token is sealed";
    EXPECT_EQ(bytes.find("device_token"), std::string::npos) << "so are the key names";

    // A second save replaces the whole file and leaves no temporary file behind.
    file.save({{"device_token", "tok-2"}});
    EXPECT_EQ(file.load().values, (SecretValues{{"device_token", "tok-2"}}));
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileW((std::wstring(folder.begin(), folder.end()) + L"\\*").c_str(), &found);
    int files = 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1);

    // Delete-all is a save of nothing.
    file.save({});
    EXPECT_TRUE(file.load().values.empty());
}

TEST_F(SealedFileTest, AFileEditedAnywhereIsRefused) {
    file.save({{"device_token", "tok-1"}, {"storage_key", "k=="}});
    const std::string original = readAll();
    for (std::size_t at = 0; at < original.size(); ++at) {
        std::string edited = original;
        edited[at] = static_cast<char>(edited[at] ^ 0x01);
        writeAll(edited);
        SealedSecrets read = file.load();
        ASSERT_TRUE(read.refused) << "byte " << at << " was changed unnoticed";
        ASSERT_TRUE(read.values.empty());
    }
}

// Wine's DPAPI key does not depend on the Windows user, so another profile's blob is made as
// DPAPI makes one for another purpose: with other entropy. Windows refuses both the same way.
TEST_F(SealedFileTest, FilesThatAreNotOursAreRefusedWithTheReason) {
    const auto sealedWith = [](const std::string& plain, const char* entropyText) {
        DATA_BLOB in{static_cast<DWORD>(plain.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
        DATA_BLOB extra{entropyText ? static_cast<DWORD>(std::strlen(entropyText)) : 0,
                        reinterpret_cast<BYTE*>(const_cast<char*>(entropyText))};
        DATA_BLOB out{};
        EXPECT_TRUE(CryptProtectData(&in, L"x", entropyText ? &extra : nullptr, nullptr, nullptr,
                                     CRYPTPROTECT_UI_FORBIDDEN, &out));
        std::string blob(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        return blob;
    };
    const std::string json = R"({"device_token":"tok-1"})";
    file.save({{"device_token", "tok-1"}});
    const std::string whole = readAll();
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"another profile's blob", framed(sealedWith(json, "another profile")),
         "Windows would not open the protected store's file for this user"},
        {"a blob sealed without entropy", framed(sealedWith(json, nullptr)),
         "Windows would not open the protected store's file for this user"},
        {"our own sealing of something that is not JSON", framed(sealForUser("[\"tok-1\"]")),
         "The protected store's file holds no readable values."},
        {"an empty file", "", "The protected store's file is not one this program wrote."},
        {"the magic alone", "MVSECRT1",
         "The protected store's file is not one this program wrote."},
        {"the Linux store's plain JSON", json,
         "The protected store's file is not one this program wrote."},
        {"a file cut in half", whole.substr(0, whole.size() / 2),
         "The protected store's file was changed outside this program."},
        {"a file larger than any we write", std::string(SealedSecretFile::kMaxFileSize + 1, 'M'),
         "The protected store's file is too large to be one this program wrote."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(c.bytes);
        SealedSecrets read = file.load();
        ASSERT_TRUE(read.refused);
        EXPECT_EQ(read.refused->rfind(c.reason, 0), 0u) << *read.refused;
        EXPECT_TRUE(read.values.empty());
    }
    // Registering again writes a new file over the refused one.
    file.save({{"device_token", "tok-new"}});
    EXPECT_EQ(file.load().values, (SecretValues{{"device_token", "tok-new"}}));
}

TEST_F(SealedFileTest, AFileTheDiskWillNotGiveIsAnError) {
    // The file's name taken by a folder: neither reading nor replacing it can work.
    CreateDirectoryW((temporary.path() + L"\\Movani").c_str(), nullptr);
    CreateDirectoryW((temporary.path() + L"\\Movani\\Movani Station").c_str(), nullptr);
    CreateDirectoryW((temporary.path() + L"\\Movani\\Movani Station\\secrets.sealed").c_str(),
                     nullptr);
    try {
        file.load();
        FAIL() << "a folder was read as the file";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("The protected store could not be read", 0), 0u)
            << failure.what();
    }
    EXPECT_THROW(file.save({{"device_token", "t"}}), std::runtime_error);
}

} // namespace
} // namespace movani
