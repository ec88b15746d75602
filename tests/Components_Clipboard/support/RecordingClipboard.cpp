/*
 * Records clipboard calls for a test and answers data requests from one configured format and its
 * contents. Posted formats are kept under the lock, and posts() gives back a copy of them.
 */
#include "tests/Components_Clipboard/support/RecordingClipboard.h"

#include <algorithm>
#include <memory>

#include "Components/Clipboard/ClipboardComponent.h"

void RecordingClipboard::postFormats(unsigned int const* formats, wchar_t const* const* names, int count)
{
    PostedFormats post;
    // A call without both arrays is still recorded, with empty lists, which tells it from a post
    // of zero formats.
    post.arrays = formats != nullptr && names != nullptr;
    for (int i = 0; post.arrays && i < count; ++i) {
        post.formats.push_back(formats[i]);
        post.names.push_back(names[i] != nullptr ? std::optional<std::wstring>(names[i]) : std::nullopt);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_posts.push_back(post);
}

std::vector<PostedFormats> RecordingClipboard::posts()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_posts;
}

bool RecordingClipboard::getData(unsigned int format, wchar_t const*, std::vector<unsigned char>& data)
{
    getDataCalls.push_back(format);
    data.clear();
    if (!getDataAnswers || format != contentsFormat)
        return false;
    data = contents;
    return true;
}

void RecordingClipboard::initClient(IGenericClipboard* peer, bool hostFlag)
{
    initClientCalls.emplace_back(peer, hostFlag);
}

void RecordingClipboard::initServer()
{
    ++initServerCalls;
}

void RecordingClipboard::updateClipboardOwner(bool owner)
{
    ownerCalls.push_back(owner);
}

void RecordingClipboard::destroyClipboardWindow()
{
    ++destroyCalls;
}

bool RecordingClipboard::initData(unsigned int format, wchar_t const* name, unsigned int& size)
{
    initDataCalls.emplace_back(format, name != nullptr ? std::optional<std::wstring>(name) : std::nullopt);
    size = 0;
    // Empty contents fail here with size 0, whereas getData hands them out as a success.
    if (format != contentsFormat || contents.empty())
        return false;
    size = static_cast<unsigned int>(contents.size());
    // The component gets its own copy, so contents can serve the next call too.
    ClipboardComponent::SetCurrentClipboardDataBytes(std::make_unique<std::vector<unsigned char>>(contents));
    return true;
}

unsigned int RecordingClipboard::readData(unsigned int offset, unsigned char*, unsigned int total)
{
    // Gives counts only and leaves the buffer alone: a total of 70000 yields 65535, then 4465,
    // then 0.
    return offset >= total ? 0 : std::min(65535u, total - offset);
}

void RecordingClipboard::setClipboardFormatData(unsigned int format, unsigned char const* bytes, unsigned int length)
{
    setDataCalls.emplace_back(format, std::vector<unsigned char>(bytes, bytes + length));
}
