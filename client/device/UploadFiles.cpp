#include "client/device/UploadFiles.h"

#include "base/CodePage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

_tagUploadFileRecord MakeUploadRecord(const std::string& fileName, const std::string& devicePath, uint32_t kind)
{
    _tagUploadFileRecord record;
    memset(&record, 0, sizeof(record));
    Utf8ToAnsiField(fileName, record.info.name, sizeof(record.info.name));
    record.info.kindCode = kind;
    Utf8ToAnsiField(devicePath, record.devicePath, sizeof(record.devicePath));
    return record;
}

std::vector<UploadFile> WalkUploadFolder(const std::string& folder, std::vector<std::string>* tooLong)
{
    std::vector<UploadFile> files;
    tooLong->clear();
    fs::path root(folder);
    while (!root.empty() && !root.has_filename())
        root = root.parent_path(); // "a/b/" -> "a/b"
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error))
        return files;
    const fs::path base = root.parent_path();
    // Directory links are not followed; a link to a file is not taken.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_symlink(error) || !it->is_regular_file(error))
            continue;
        UploadFile file;
        file.localPath = it->path().string();
        file.relativePath = it->path().lexically_relative(base).generic_string();
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const UploadFile& a, const UploadFile& b) { return a.relativePath < b.relativePath; });
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string devicePath = "/random/" + files[i].relativePath;
        if (AnsiLength(devicePath) > kMaxDevicePathBytes)
            tooLong->push_back(files[i].relativePath);
        const std::string name = fs::path(files[i].localPath).filename().string();
        files[i].record = MakeUploadRecord(name, devicePath, i + 1 == files.size() ? kFileKindLast : kFileKindMore);
    }
    if (!tooLong->empty())
        files.clear();
    return files;
}
