// The Windows screen record: one active monitor of a display adapter, and
// the manager that enumerates them.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "screen/screen.h"
#include "screen/screen_manager.h"

// The device identifiers of every monitor of a screen's adapter, in the
// system's order. The screens of one adapter share one list: a copy of a
// shared list shares it, so an adapter of n monitors holds one list of n
// identifiers, not n lists of n.
//
// A list made from a caller's vector or braces only borrows them, without
// allocating, until it is copied: the copy a screen keeps is made inside the
// screen's constructor, after the screen owns its EDID record, so that
// running out of memory there still destroys the record.
class MonitorIdList {
public:
    using value_type = std::string;
    using const_iterator = const std::string*;
    using iterator = const_iterator;

    MonitorIdList() noexcept = default;
    MonitorIdList(const std::vector<std::string>& ids) noexcept : first_(ids.data()), last_(ids.data() + ids.size()) {}
    // The braces' array lives until the end of the caller's full expression,
    // longer than any constructor that copies this list.
    MonitorIdList(std::initializer_list<std::string> ids) noexcept {
        first_ = std::data(ids);
        last_ = first_ + ids.size();
    }
    // A list of its own, shared by every copy.
    static MonitorIdList shared(std::vector<std::string> ids) {
        MonitorIdList list;
        list.own(std::make_shared<const std::vector<std::string>>(std::move(ids)));
        return list;
    }
    MonitorIdList(const MonitorIdList& other) {
        if (other.ids_)
            own(other.ids_);
        else if (other.first_ != other.last_)
            own(std::make_shared<const std::vector<std::string>>(other.first_, other.last_));
    }
    MonitorIdList& operator=(const MonitorIdList& other) {
        MonitorIdList copy(other);
        std::swap(ids_, copy.ids_);
        std::swap(first_, copy.first_);
        std::swap(last_, copy.last_);
        return *this;
    }

    const_iterator begin() const noexcept { return first_; }
    const_iterator end() const noexcept { return last_; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(last_ - first_); }
    bool empty() const noexcept { return first_ == last_; }
    const std::string& operator[](std::size_t i) const noexcept { return first_[i]; }
    // Lets go of the list; the last holder destroys it.
    void clear() noexcept {
        ids_.reset();
        first_ = last_ = nullptr;
    }

    friend bool operator==(const MonitorIdList& a, const std::vector<std::string>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void own(std::shared_ptr<const std::vector<std::string>> ids) noexcept {
        ids_ = std::move(ids);
        first_ = ids_->data();
        last_ = ids_->data() + ids_->size();
    }

    std::shared_ptr<const std::vector<std::string>> ids_;
    const std::string* first_ = nullptr;
    const std::string* last_ = nullptr;
};

class OvScreenWin : public OvScreen {
public:
    // Takes ownership of edid (may be null), also when construction fails.
    OvScreenWin(const std::string& deviceName, const std::string& deviceId, const MonitorIdList& monitorIds,
                const OvRect& bounds, int colorDepth, double refreshRate, const OvScale& scale,
                const OvScale& pixelRatio, int rotation, OvEdid* edid);

    const OvScale& getPixelRatio() const override;
    const char* getWindowsDeviceName() const override;
    const char* getWindowsDeviceId() const override;
    bool supportsProfile() override;
    std::string getProfile() override;                              // windows/profile.cpp
    bool setProfile(const char* profilePath) override;              // windows/profile.cpp
    bool supportsGraphicsCardGamma() override;                      // windows/gamma.cpp
    bool getGraphicsCardGamma(double* red, double* green, double* blue) override;               // windows/gamma.cpp
    bool setGraphicsCardGamma(const double* red, const double* green, const double* blue) override;  // windows/gamma.cpp

    std::string deviceName;
    std::string deviceId;
    MonitorIdList monitorIds;
    OvScale pixelRatio;
    bool gammaSupported = false;
    bool gammaChecked = false;
};

class OvScreenManagerWin : public OvScreenManager {
public:
    // Rebuilds the list from the system's displays (windows/display_enumeration.cpp).
    // All or nothing when memory runs out: the list is left empty, no record
    // or EDID copy is leaked, and std::bad_alloc reaches the caller, which in
    // the library is always an interface function that answers 0 or null.
    void update() override;
};
