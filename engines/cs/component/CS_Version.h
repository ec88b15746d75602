#pragma once
// Four-part version of a component class, compared part by part as signed 16-bit numbers.

#include <compare>

class CS_Channel;

class CS_Version {
public:
    CS_Version() = default;
    CS_Version(short major, short minor, short revision, short build)
        : m_major(major), m_minor(minor), m_revision(revision), m_build(build)
    {
    }

    short getMajorVersion() const { return m_major; }
    short getMinorVersion() const { return m_minor; }
    short getRevisionNumber() const { return m_revision; }
    short getBuildNumber() const { return m_build; }

    // Lexicographic over (major, minor, revision, build).
    auto operator<=>(const CS_Version&) const = default;

    // The 8-byte wire form on a channel: major, minor, revision and build, each 16-bit
    // big-endian. >> writes it, << reads it into this version; both do nothing for null.
    void operator>>(CS_Channel* channel) const;
    void operator<<(CS_Channel* channel);

private:
    short m_major = 0;
    short m_minor = 0;
    short m_revision = 0;
    short m_build = 0;
};
