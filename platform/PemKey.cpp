#include "platform/PemKey.h"

#include "platform/File.h"

namespace platform {

namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kKeyLabelEnd = "PRIVATE KEY-----";
constexpr size_t kMaxBytes = 1 << 20;

bool EndsWith(std::string_view str, std::string_view strEnd) {
    return str.size() >= strEnd.size() && str.substr(str.size() - strEnd.size()) == strEnd;
}

}  // namespace

EPemKey PemKeyOf(std::string_view strPem) {
    bool bInKey = false;
    while (!strPem.empty()) {
        const size_t nLf = strPem.find('\n');
        std::string_view strLine = strPem.substr(0, nLf);
        strPem.remove_prefix(nLf == std::string_view::npos ? strPem.size() : nLf + 1);
        while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == ' '))
            strLine.remove_suffix(1);
        if (!bInKey) {
            if (strLine.substr(0, kBegin.size()) != kBegin || !EndsWith(strLine, kKeyLabelEnd))
                continue;
            if (strLine == "-----BEGIN ENCRYPTED PRIVATE KEY-----") return EPemKey::Encrypted;
            bInKey = true;  // "RSA PRIVATE KEY", "EC PRIVATE KEY", "PRIVATE KEY"
            continue;
        }
        // The older form says so in a header before the base64 lines.
        if (strLine.substr(0, 10) == "Proc-Type:" &&
            strLine.find("ENCRYPTED") != std::string_view::npos)
            return EPemKey::Encrypted;
        if (strLine.substr(0, kEnd.size()) == kEnd) return EPemKey::Plain;
    }
    return bInKey ? EPemKey::Plain : EPemKey::None;
}

EPemKey InspectPemKeyFile(const std::string& strPath) {
    CFileReader file;
    if (!file.Open(strPath)) return EPemKey::Unreadable;
    std::string strText;
    char buf[4096];
    while (strText.size() < kMaxBytes) {
        const int n = file.Read(buf, sizeof buf);
        if (n < 0) return EPemKey::Unreadable;
        if (n == 0) break;
        strText.append(buf, static_cast<size_t>(n));
    }
    return PemKeyOf(strText);
}

std::string EncryptedKeyText(const std::string& strPath) {
    return "the key in " + strPath + " is encrypted; fragrelay needs it without a pass phrase";
}

}  // namespace platform
