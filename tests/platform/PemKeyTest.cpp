// Whether a PEM text's private key needs a pass phrase, by its text alone.
// Keys made by the openssl program are read in TlsStreamTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "platform/PemKey.h"

namespace {

using platform::EPemKey;
using platform::PemKeyOf;

constexpr char kCert[] = "-----BEGIN CERTIFICATE-----\nMIIBfz\n-----END CERTIFICATE-----\n";
constexpr char kPlainKey[] = "-----BEGIN PRIVATE KEY-----\nMIGHAg\n-----END PRIVATE KEY-----\n";
constexpr char kPkcs8Encrypted[] =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIHsMF\n-----END ENCRYPTED PRIVATE KEY-----\n";
constexpr char kOldFormEncrypted[] =
    "-----BEGIN EC PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
    "DEK-Info: AES-256-CBC,D743568753D1147C5F10B8530467DF91\n\nMHcCAQ\n"
    "-----END EC PRIVATE KEY-----\n";

TEST(PemKey, TheFirstPrivateKeyDecides) {
    const struct {
        const char* m_pszName;
        std::string m_strPem;
        EPemKey m_eExpected;
    } kRows[] = {
        {"Empty", "", EPemKey::None},
        {"CertificateOnly", kCert, EPemKey::None},
        {"Parameters", "-----BEGIN EC PARAMETERS-----\nBggq\n-----END EC PARAMETERS-----\n",
         EPemKey::None},
        {"PlainPkcs8", kPlainKey, EPemKey::Plain},
        {"PlainOldForm", "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n-----END RSA PRIVATE KEY-----\n",
         EPemKey::Plain},
        {"EncryptedPkcs8", kPkcs8Encrypted, EPemKey::Encrypted},
        {"EncryptedOldForm", kOldFormEncrypted, EPemKey::Encrypted},
        {"AfterTheCertificate", std::string(kCert) + kPkcs8Encrypted, EPemKey::Encrypted},
        {"OldFormWithCrLf",
         "-----BEGIN RSA PRIVATE KEY-----\r\nProc-Type: 4,ENCRYPTED\r\nDEK-Info: DES-EDE3-CBC,"
         "01\r\n\r\nMIIE\r\n-----END RSA PRIVATE KEY-----\r\n",
         EPemKey::Encrypted},
        {"PlainKeyFirst", std::string(kPlainKey) + kOldFormEncrypted, EPemKey::Plain},
        // A header inside a certificate is no key's.
        {"HeaderOutsideAKey",
         "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\n-----END CERTIFICATE-----\n" +
             std::string(kPlainKey),
         EPemKey::Plain},
        {"CutShort", "-----BEGIN PRIVATE KEY-----\nMIGHAg", EPemKey::Plain},
        {"NoLineEndAfterTheLabel", "-----BEGIN ENCRYPTED PRIVATE KEY-----", EPemKey::Encrypted},
    };
    for (const auto& row : kRows)
        EXPECT_EQ(PemKeyOf(row.m_strPem), row.m_eExpected) << row.m_pszName;
}

}  // namespace
