/*
 * Keeps a set of secret values in one file: a magic number, the values encrypted by Windows for
 * the current user, and a SHA-256 digest over both. Saving builds these parts in that order,
 * writes them to a temporary file and moves it over the old one. Loading goes the other way: size,
 * magic number, digest, decryption, then parsing. A missing file counts as an empty store, and
 * contents that do not pass a step come back as a refusal with its reason. Other failed Windows
 * calls throw std::runtime_error.
 */
#include "sealed_file_windows.h"

#include <windows.h>

#include <bcrypt.h>
#include <dpapi.h>

#include <cstring>
#include <stdexcept>

namespace movani {
namespace {

// Ties the blobs to this program: CryptUnprotectData without the same entropy fails.
constexpr char kEntropy[] = "Movani Station protected store";

// The default argument reads the last error at the call. Callers that clean up first must save the
// code and pass it, since closing or deleting a file can replace it.
[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError()) {
    throw std::runtime_error("The protected store could not " + what + " (Windows error " +
                             std::to_string(error) + ").");
}

// Empty text returns early because MultiByteToWideChar treats a length of 0 as an error. Invalid
// UTF-8 throws instead of quietly turning into a different path. The length is passed, so n counts
// no terminator.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) fail("use its folder name");
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        text.data(), n);
    return text;
}

// Only borrows the bytes: the string must outlive the blob and stay unchanged. The const_cast is
// there because DATA_BLOB has no const form; the calls here only read their input.
DATA_BLOB blobOf(const std::string& bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Leaves out the closing zero, so 30 of the array's 31 bytes count. Changing the text or this
// length would make existing files impossible to open.
DATA_BLOB entropy() {
    return DATA_BLOB{static_cast<DWORD>(sizeof kEntropy - 1),
                     reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy))};
}

// Takes the bytes Windows allocated and frees them.
std::string take(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    // After decryption this buffer holds the plain secrets, so it is wiped before it goes back to
    // the heap.
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

// The provider is opened by the first call, and C++ makes that initialisation thread-safe. A
// failed opening is kept as well: every later call then throws.
std::string sha256(const std::string& bytes) {
    // Opened once and kept, as Windows recommends for algorithm providers.
    static const BCRYPT_ALG_HANDLE algorithm = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0
                   ? opened
                   : nullptr;
    }();
    if (algorithm == nullptr) fail("check its file", ERROR_NOT_SUPPORTED);
    std::string digest(SealedSecretFile::kDigestSize, '\0');
    const NTSTATUS status =
        BCryptHash(algorithm, nullptr, 0, reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), reinterpret_cast<BYTE*>(digest.data()),
                   static_cast<ULONG>(digest.size()));
    if (status != 0) fail("check its file", static_cast<DWORD>(status));
    return digest;
}

// Closes the file when the scope ends, also when an exception leaves it. Code that closes earlier
// must set INVALID_HANDLE_VALUE, or the handle would be closed twice.
struct Handle {
    HANDLE handle;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// Makes the folder and its parents, as far as they are missing.
void makeFolder(const std::wstring& folder) {
    // For "C:\data\app" the parts are "C:", which is skipped as a drive, then "C:\data" and
    // "C:\data\app". In the last round `at` is npos, so substr takes the whole path and the loop
    // ends. A folder that already exists is no failure.
    for (std::size_t at = 0; at != std::wstring::npos;) {
        at = folder.find_first_of(L"\\/", at + 1);
        const std::wstring part = folder.substr(0, at);
        if (part.empty() || part.back() == L':') continue;
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            fail("create its folder");
        }
    }
}

SealedSecrets refuse(std::string reason) {
    return SealedSecrets{{}, std::move(reason)};
}

} // namespace

// The result can be opened only with the same entropy and, as no machine-wide flag is set, for the
// same Windows user. With UI forbidden, the call fails instead of showing a prompt.
std::string sealForUser(const std::string& plain) {
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Movani Station", &extra, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        fail("seal its values");
    }
    return take(out);
}

std::optional<std::string> unsealForUser(const std::string& sealed) {
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
        return std::nullopt;
    }
    return take(out);
}

SealedSecretFile::SealedSecretFile(std::string folder)
    : _folder(std::move(folder)), _path(_folder + "\\secrets.sealed") {}

SealedSecrets SealedSecretFile::load() const {
    // While this handle is open, others may read the file but not write, delete or replace it.
    Handle file{CreateFileW(wide(_path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Nothing has been saved yet: no values and no refusal.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        fail("be read", error);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size)) fail("be read");
    constexpr std::size_t kHeader = sizeof kMagic;
    // Checked before the buffer is allocated, so a huge file cannot take the memory.
    if (size.QuadPart > static_cast<LONGLONG>(kMaxFileSize)) {
        return refuse("The protected store's file is too large to be one this program wrote.");
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    // ReadFile may deliver less than asked, so the loop goes on until the buffer is full; 0 bytes
    // means the file ended early.
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD got = 0;
        if (!ReadFile(file.handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                      &got, nullptr)) {
            fail("be read");
        }
        if (got == 0) return refuse("The protected store's file became shorter while read.");
        done += got;
    }
    // The length comes first, so memcmp does not read past a short file and the subtraction below
    // cannot wrap around. `<=` also refuses a file with nothing between magic number and digest.
    if (bytes.size() <= kHeader + kDigestSize || std::memcmp(bytes.data(), kMagic, kHeader) != 0) {
        return refuse("The protected store's file is not one this program wrote.");
    }
    const std::string body = bytes.substr(0, bytes.size() - kDigestSize);
    // Compared before decryption, so a damaged file gets its own message rather than a Windows
    // error.
    if (sha256(body) != bytes.substr(body.size())) {
        return refuse("The protected store's file was changed outside this program.");
    }
    std::optional<std::string> text = unsealForUser(body.substr(kHeader));
    if (!text) {
        return refuse("Windows would not open the protected store's file for this user (error " +
                      std::to_string(GetLastError()) + ").");
    }
    std::optional<SecretValues> values = secretsFromText(*text);
    // Wiped before the result is checked, so the plain text is cleared whether or not it could be
    // parsed.
    SecureZeroMemory(text->data(), text->size());
    if (!values) return refuse("The protected store's file holds no readable values.");
    return SealedSecrets{std::move(*values), std::nullopt};
}

// Throws on failure. The old file stays untouched until the final move, so a failed write leaves
// the earlier values in place.
void SealedSecretFile::save(const SecretValues& values) const {
    const std::wstring folder = wide(_folder);
    makeFolder(folder);
    std::string text = secretsToText(values);
    std::string bytes(kMagic, sizeof kMagic);
    bytes += sealForUser(text);
    SecureZeroMemory(text.data(), text.size());
    // Added last, so the digest covers the magic number and the sealed bytes, just what load()
    // checks.
    bytes += sha256(bytes);

    const std::wstring target = wide(_path);
    // For process 4321 the name ends in "secrets.sealed.4321.new". Being in the same folder keeps
    // the move on one volume, and the process number keeps two processes from writing the same
    // temporary file.
    const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    {
        // The handle shares nothing, so the inner scope must close it before the move, which would
        // otherwise fail. CREATE_ALWAYS overwrites a file left by an earlier run.
        Handle file{CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) fail("write its file");
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD wrote = 0;
            if (!WriteFile(file.handle, bytes.data() + done,
                           static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
                wrote == 0) {
                // The error is saved before the clean-up can replace it, and the handle is closed
                // first because an open, unshared file cannot be deleted.
                const DWORD error = GetLastError();
                CloseHandle(file.handle);
                file.handle = INVALID_HANDLE_VALUE;
                DeleteFileW(temporary.c_str());
                fail("write its file", error);
            }
            done += wrote;
        }
        // The contents must be on the disk before the move, or a power cut could leave an
        // incomplete file under the final name.
        if (!FlushFileBuffers(file.handle)) {
            const DWORD error = GetLastError();
            CloseHandle(file.handle);
            file.handle = INVALID_HANDLE_VALUE;
            DeleteFileW(temporary.c_str());
            fail("write its file", error);
        }
    }
    // Replaces the old file in one step, and returns only once the move is on the disk.
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        fail("write its file", error);
    }
}

} // namespace movani
