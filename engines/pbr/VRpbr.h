#pragma once
// The product brander: the one holder of the client's brand-dependent strings (captions, the
// product name, the word of the per-user data directory). One instance serves the whole process.

#include <atomic>

class VRpbr {
public:
    // Ids of the 33 strings; the names are those of the entries the client uses.
    enum VRpbr_RES_ID : unsigned int {
        Blank = 0,
        FirmShortName = 2,
        DataDirectoryWord = 24,
        ProductName = 29,
        LastStringId = 32,
    };

    // Results of the last creation (getSelfDX_Code).
    enum : int {
        Success = 0,
        UnexpectedFailure = 1,
        NoMemory = 2,
        InstanceExists = 4,
        ModeTooHigh = 5,
        ModeReserved = 6,
    };

    // The instance, made with mode when there is none yet (null when that fails; see create).
    static VRpbr* getProductBrander(int mode);
    // The instance or null; never makes one.
    static VRpbr* getProductBrander();
    // Makes the instance: null with code 4 when one exists, 5 for a mode above 2 (unsigned), 6
    // for mode 1, 2 when memory runs out; otherwise the new instance with code 0. Creation is
    // serialised, so racing first uses make one instance.
    static VRpbr* create(int mode);
    static int getSelfDX_Code();
    // Returns the code and sets it to 0.
    static int clearSelfDX_Code();
    // Kept for its callers; the instance stays. Another thread may be reading the instance's
    // strings at any time, so it lives for the rest of the process (a later getProductBrander
    // hands out the same one).
    static void destroy();

    // Always null: the brander supplies no images.
    virtual const void* getImage(VRpbr_RES_ID id);
    // The table entry; null for an id above 32.
    virtual const char* getString(VRpbr_RES_ID id);
    // Copies the entry into buffer (at most size - 1 bytes, always terminated). The buffer is
    // cleared first unless the mode is 1; an id above 32 or size 0 leaves it so. Null buffer:
    // null; otherwise returns buffer.
    virtual char* getString(VRpbr_RES_ID id, char* buffer, unsigned long size);
    // The same in wide characters (size counts characters); a text that cannot be converted
    // leaves the buffer cleared.
    virtual wchar_t* getString(VRpbr_RES_ID id, wchar_t* buffer, unsigned long size);
    // Sets the mode; true.
    virtual bool initialize(int mode);
    // Mode -1.
    virtual void setMemberVarsToDefaults();
    virtual ~VRpbr();

    VRpbr(const VRpbr&) = delete;
    VRpbr& operator=(const VRpbr&) = delete;

private:
    VRpbr();
    // create's work; the caller holds the creation lock.
    static VRpbr* createLocked(int mode);

    int m_mode = -1;

    static std::atomic<VRpbr*> m_loneInstance;
    static std::atomic<int> m_selfDX_Code;
};

// Copies string id of the brander into buffer (the buffer form of getString), making the
// instance with mode 0 when there is none; null when it cannot be made.
char* VRpbr_getString(VRpbr::VRpbr_RES_ID id, char* buffer, unsigned long size);
