/*
 * Holds a host certificate in up to three forms side by side (bytes, text, file), a selection that
 * names the form handed out by default, three check results and a pair of diagnostic values. Each
 * source setter empties its own form first, then drops a selection of that form if asked to
 * select, and stores and selects only once the input has proved usable. The forms do not affect
 * one another, so setting one leaves the other two in place. Only the user's answer is shared by
 * the whole process, as an atomic.
 */
#include "cs/connection/vlCS_SecurityMsgCourier.h"

#include "jutl/UTL_Exception.h"

#include <cstring>
#include <new>
#include <utility>

std::atomic<int> vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA{vlCS_SecurityMsgCourier::ResponseNone};

// The three checks start as not valid, so a check that is never reported counts as failed.
vlCS_SecurityMsgCourier::vlCS_SecurityMsgCourier()
    : m_certificateSourceSelection(SourceNone), m_certificateByteCount(0), m_certificateFile(nullptr),
      m_diagnosticCode(0), m_diagnosticDetail(0), m_validCertificateDate(false), m_validCertificateIssuer(false),
      m_validCertificateName(false)
{
}

vlCS_SecurityMsgCourier::~vlCS_SecurityMsgCourier() = default;

void vlCS_SecurityMsgCourier::clearDiagnostics()
{
    setDiagnostics(0, 0);
}

void vlCS_SecurityMsgCourier::setDiagnostics(int code, unsigned int detail)
{
    m_diagnosticCode = code;
    m_diagnosticDetail = detail;
}

void vlCS_SecurityMsgCourier::getDX_Codes(int& code, unsigned int& detail) const
{
    code = m_diagnosticCode;
    detail = m_diagnosticDetail;
}

// Called before the setters' early returns, so that a failed selecting call does not leave the
// selection on a form just emptied. A selection of another kind stays: a failed text call with
// SourceBytes selected keeps SourceBytes.
void vlCS_SecurityMsgCourier::dropSelectionOf(CertificateSource kind, bool select)
{
    if (select && m_certificateSourceSelection == kind)
        m_certificateSourceSelection = SourceNone;
}

bool vlCS_SecurityMsgCourier::setCertificateSource(unsigned char const* bytes, unsigned long length, bool select)
{
    // The old array is freed before the new bytes are copied, so bytes must not point into the
    // array held here.
    m_certificateBytes.reset();
    m_certificateByteCount = 0;
    dropSelectionOf(SourceBytes, select);
    if (bytes == nullptr || length == 0)
        return false;
    // The nothrow form turns a failed allocation into a false result; the count is still 0 then
    // and matches the missing array.
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[length]);
    if (!copy)
        return false;
    std::memcpy(copy.get(), bytes, length);
    m_certificateBytes = std::move(copy);
    m_certificateByteCount = length;
    if (select)
        m_certificateSourceSelection = SourceBytes;
    return true;
}

bool vlCS_SecurityMsgCourier::setCertificateSource(UTL_String const& text, bool select)
{
    m_certificateText.reset();
    dropSelectionOf(SourceText, select);
    if (text.length() == 0)
        return false;
    // The wide form is made now, so that handing it out later cannot fail.
    try {
        m_certificateText = text;
        m_certificateText.w_str();
    } catch (UTL_Exception const&) {
        m_certificateText.reset();
        return false;
    } catch (std::bad_alloc const&) {
        m_certificateText.reset();
        return false;
    }
    if (select)
        m_certificateSourceSelection = SourceText;
    return true;
}

bool vlCS_SecurityMsgCourier::setCertificateSource(wchar_t const* text, bool select)
{
    if (text == nullptr || *text == L'\0') {
        m_certificateText.reset();
        dropSelectionOf(SourceText, select);
        return false;
    }
    return setCertificateSource(UTL_String(text), select);
}

bool vlCS_SecurityMsgCourier::setCertificateSource(FILE*& file, bool select)
{
    m_certificateFile = nullptr;
    dropSelectionOf(SourceFile, select);
    if (file == nullptr)
        return false;
    // Only the pointer is kept, so the file must stay open for as long as it may be fetched from
    // here.
    m_certificateFile = file;
    if (select)
        m_certificateSourceSelection = SourceFile;
    return true;
}

void const* vlCS_SecurityMsgCourier::getCertificateSource(CertificateSource kind) const
{
    switch (kind) {
    case SourceBytes:
        return m_certificateBytes.get();
    case SourceText:
        return m_certificateText.w_str();
    case SourceFile:
        return m_certificateFile;
    default:
        return nullptr;
    }
}

// The kind is not checked against what is stored: selecting SourceBytes while no bytes are held
// makes the default getCertificateSource return null.
vlCS_SecurityMsgCourier::CertificateSource vlCS_SecurityMsgCourier::selectCertificateSource(CertificateSource kind)
{
    CertificateSource const previous = m_certificateSourceSelection;
    m_certificateSourceSelection = kind;
    return previous;
}

bool vlCS_SecurityMsgCourier::setStatusOfCertificateDate(bool valid)
{
    // Stores the new result and yields the old one: on a new object, setting true twice returns
    // false, then true.
    return std::exchange(m_validCertificateDate, valid);
}

bool vlCS_SecurityMsgCourier::setStatusOfCertificateIssuer(bool valid)
{
    return std::exchange(m_validCertificateIssuer, valid);
}

bool vlCS_SecurityMsgCourier::setStatusOfCertificateName(bool valid)
{
    return std::exchange(m_validCertificateName, valid);
}
