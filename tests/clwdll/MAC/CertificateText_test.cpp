// The certificate text parser against certificates that openssl makes in the test: their printed
// form (the TLS layer's X509_print_fp, and openssl's own -text, which is the same form) parsed
// into pairs, checked against openssl's own one-line answers.

#include "clwdll/MAC/CertificateText.h"

#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string text(std::vector<unsigned char> const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string withoutBlanks(std::string value)
{
    std::erase_if(value, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    return value;
}

// A file of the bytes, as the TLS layer hands its printout over.
std::unique_ptr<FILE, int (*)(FILE*)> fileOf(std::string const& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    return file;
}

// The pairs of a parse, the last of equal names winning as the viewer takes them.
std::map<std::string, std::string> parse(FILE* file)
{
    tagCertPairList* list = nullptr;
    ParseCert(&list, file);
    std::map<std::string, std::string> pairs;
    for (int i = 0; list != nullptr && i < list->count(); ++i)
        pairs[list->pairs[i].name] = list->pairs[i].value;
    DestoryPairList(&list);
    EXPECT_EQ(list, nullptr);
    return pairs;
}

std::vector<tagCertPair> parseText(std::string const& bytes)
{
    auto file = fileOf(bytes);
    tagCertPairList* list = nullptr;
    ParseCert(&list, file.get());
    std::vector<tagCertPair> pairs = list != nullptr ? list->pairs : std::vector<tagCertPair>();
    DestoryPairList(&list);
    return pairs;
}

std::optional<std::string> commonName(std::string name)
{
    char const* found = getCN(name.data());
    return found != nullptr ? std::optional<std::string>(found) : std::nullopt;
}

// openssl's one-line answer for a field ("subject=/C=US/...").
std::string opensslField(std::string const& pem, char const* option, char const* key)
{
    std::string const out = text(toolOutput({"openssl", "x509", "-in", pem, "-noout", option, "-nameopt", "compat"}));
    std::string const prefix = std::string(key) + "=";
    EXPECT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
    return out.substr(prefix.size(), out.find('\n') - prefix.size());
}

// A slash-form name ("/C=US/O=x") in the printout's comma form ("C=US, O=x").
std::string commaForm(std::string const& slashForm)
{
    std::string out;
    for (char c : slashForm.substr(1))
        out += c == '/' ? std::string(", ") : std::string(1, c);
    return out;
}

// What X509_print_fp writes for the certificate, as the TLS layer prints an untrusted one.
std::string printedByTheTlsLayer(std::string const& pem)
{
    FILE* in = std::fopen(pem.c_str(), "r");
    EXPECT_NE(in, nullptr);
    X509* certificate = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    EXPECT_NE(certificate, nullptr);
    auto file = fileOf("");
    X509_print_fp(file.get(), certificate);
    X509_free(certificate);
    std::string bytes(std::ftell(file.get()), '\0');
    std::rewind(file.get());
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    return bytes;
}

struct Certificate {
    char const* what;
    std::string subject;  // slash form for openssl req -subj
    char const* expectedCommonName;
};

TEST(CertificateText, PrintedCertificatesGiveOpensslsFields)
{
    std::string longSubject = "/C=US/O=Long Subject";
    for (int i = 0; i < 20; ++i)
        longSubject += "/OU=unit-" + std::to_string(i) + "-" + std::string(50, static_cast<char>('a' + i));
    longSubject += "/CN=long.example";
    Certificate const cases[] = {
        {"plain", "/C=US/O=Org Name/CN=real.example", "real.example"},
        {"a subject over 1024 bytes", longSubject, "long.example"},
        {"a CN= inside another part", "/C=US/O=xCN=evil/CN=real", "real"},
    };
    ScratchDirectory scratch;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const key = scratch.path("key.pem");
        std::string const pem = scratch.path("certificate.pem");
        toolOutput({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", key, "-out", pem, "-days",
                    "3", "-subj", c.subject, "-addext", "subjectAltName=DNS:a.example,DNS:b.example", "-addext",
                    "keyUsage=digitalSignature,keyEncipherment"});
        std::string const printed = printedByTheTlsLayer(pem);
        std::string const opensslText =
            text(toolOutput({"openssl", "x509", "-in", pem, "-text", "-noout", "-nameopt", "compat"}));
        auto const file = fileOf(printed);
        std::map<std::string, std::string> pairs = parse(file.get());
        EXPECT_EQ(pairs, parse(fileOf(opensslText).get())) << "both printouts are the same form";

        std::string const subject = commaForm(opensslField(pem, "-subject", "subject"));
        if (subject.size() < 1000)
            EXPECT_EQ(pairs["Subject"], subject);
        else  // read in pieces of 1023 bytes, each a line of its own: blanks at a cut may go
            EXPECT_EQ(withoutBlanks(pairs["Subject"]), withoutBlanks(subject));
        EXPECT_EQ(pairs["Issuer"], commaForm(opensslField(pem, "-issuer", "issuer")));
        EXPECT_EQ(commonName(pairs["Subject"]), std::optional<std::string>(c.expectedCommonName));
        EXPECT_EQ(commonName(pairs["Issuer"]), std::optional<std::string>(c.expectedCommonName));
        EXPECT_EQ(pairs["Not Before"], opensslField(pem, "-startdate", "notBefore"));
        EXPECT_EQ(pairs["Not After"], opensslField(pem, "-enddate", "notAfter"));
        EXPECT_EQ(pairs["Validity"], "");
        EXPECT_EQ(pairs["X509v3 Subject Alternative Name"], "DNS:a.example, DNS:b.example");

        // The modulus's lines keep their line ends inside; its hex is openssl's modulus.
        std::string modulus = pairs["Modulus"];
        EXPECT_NE(modulus.find('\n'), std::string::npos);
        std::erase_if(modulus, [](char ch) { return ch == ':' || ch == '\n' || ch == ' '; });
        std::transform(modulus.begin(), modulus.end(), modulus.begin(), [](unsigned char ch) { return std::toupper(ch); });
        if (modulus.starts_with("00"))
            modulus.erase(0, 2);
        EXPECT_EQ(modulus, opensslField(pem, "-modulus", "Modulus"));
    }
}

TEST(CertificateText, LinesAndValuesOfTheForm)
{
    // A continuation before any pair is dropped; continuations keep their line ends inside and
    // lose the trailing ones; a name needs an upper-case start and a blank or line end after ':'.
    std::vector<tagCertPair> const pairs = parseText("   stray: line\n"
                                                     "Certificate:\n"
                                                     "    Serial Number:\n"
                                                     "        5c:9b\n"
                                                     "        AB:CD \t\n"
                                                     "\tKey: value  \n"
                                                     "    lower: case\n"
                                                     "    Time:12:00\n"
                                                     "    Validity\n"
                                                     "    Empty:\n"
                                                     "    Last: no line end");
    std::vector<std::pair<std::string, std::string>> got;
    for (auto const& pair : pairs)
        got.emplace_back(pair.name, pair.value);
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"Certificate", ""},
        {"Serial Number", "5c:9b\nAB:CD"},
        {"Key", "value\nlower: case\nTime:12:00"},
        {"Validity", ""},
        {"Empty", ""},
        {"Last", "no line end"},
    };
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(parseText("").empty());
    EXPECT_TRUE(parseText("only: a continuation\n").empty());
}

TEST(CertificateText, HostileBytesAreTakenWithoutHarm)
{
    std::string zeros("A: x\0\0hidden\n", 13);
    auto const withZero = parseText(zeros + "B: y\n");
    ASSERT_EQ(withZero.size(), 2u);
    EXPECT_EQ(withZero[0].value, "x");
    // A line of 5000 bytes is read in pieces, each a line of its own.
    auto const longLine = parseText("Long: " + std::string(5000, 'x') + "\n");
    ASSERT_EQ(longLine.size(), 1u);
    EXPECT_EQ(longLine[0].value, std::string(5000, 'x'));
    // More name lines than a list takes: the parse stops at the limit.
    std::string many;
    for (int i = 0; i < MaxCertPairs + 10; ++i)
        many += "N: " + std::to_string(i) + "\n";
    EXPECT_EQ(parseText(many).size(), static_cast<std::size_t>(MaxCertPairs));
    // Text past the bound is left unread.
    auto const beyond = parseText("First: a\n" + std::string(MaxCertTextBytes, '\n') + "Late: b\n");
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_EQ(beyond[0].name, "First");
    tagCertPairList* none = nullptr;
    ParseCert(&none, nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST(CertificateText, CommonNameOnlyAsAWholePart)
{
    struct Case {
        char const* name;
        std::optional<std::string> common;
    } const cases[] = {
        {"C=US, O=Org, CN=real.example", "real.example"},
        {"CN=first, O=Org", "first"},
        {"/C=US/CN=slash.example/O=Org", "slash.example"},
        {"O=xCN=evil, CN=real", "real"},
        {"O=x,CN=glued", std::nullopt},
        {"C=US, O=Org", std::nullopt},
        {"CN=", ""},
        {"", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(commonName(c.name), c.common) << c.name;
}

} // namespace
