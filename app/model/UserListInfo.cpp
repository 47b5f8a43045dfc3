/*
 * Keeps the participant lists of one room. Speakers are always kept; clients and those waiting to
 * speak only in a seminar; a separate speaker list only in a many-speaker meeting. A list that the
 * category lacks stays absent, and its add calls do nothing. Each change is made under mutex_ and
 * then posted, still under it, to the shared notificator as a QVariant copy of the whole list.
 * Readers return copies under the same lock.
 */
#include "model/UserListInfo.h"

#include <QVariant>
#include <algorithm>

#include "model/ListNotificator.h"

namespace {

template <typename List>
QVariant snapshotOf(const std::optional<List>& list) {
    // An absent list is sent as an invalid QVariant, which listeners can tell apart from an empty
    // list.
    return list ? QVariant::fromValue(*list) : QVariant();
}

template <typename Ref>
bool eraseFirst(std::vector<Ref>& list, const QString& userId) {
    // Only the first entry with the id is removed. The result is false when there is none, so
    // callers notify only on a real change.
    auto it = std::find_if(list.begin(), list.end(), [&](const Ref& u) { return u->userId() == userId; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

ListNotificator& userListInfoNotificator() {
    return ListNotificator::sharedNotificator();
}

}  // namespace

UserListInfo::UserListInfo(int category, UserInfoRef myInfo, const QString& ownerId,
                           std::optional<std::vector<SpeakerInfoRef>> scheduleUserArray)
    : miRoomCategory(category),
      mMyInfo(std::move(myInfo)),
      mStrOwnerId(ownerId),
      scheduleUserList_(std::move(scheduleUserArray)) {
    if (category == ROOM_CATEGORY_SEMINAR) {
        clientList_.emplace();
        reserveList_.emplace();
    }
    if (category == ROOM_CATEGORY_MANYMTG) manySpeakerList_.emplace();
    setMyInfo();
}

// In a seminar only the owner starts as a speaker; in other rooms the own user always does, under
// CLIENT_NO_SELF. No notice is sent for this entry.
void UserListInfo::setMyInfo() {
    if (!mMyInfo) return;
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && mMyInfo->userId() != mStrOwnerId) return;
    auto self = std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *mMyInfo);
    std::lock_guard lock(mutex_);
    speakerList_.push_back(std::move(self));
}

void UserListInfo::resetData(bool notify) {
    std::lock_guard lock(mutex_);
    if (clientList_) clientList_->clear();
    speakerList_.clear();
    if (reserveList_) reserveList_->clear();
    if (manySpeakerList_) manySpeakerList_->clear();
    // Without notify the lists are emptied silently. With it, every list is sent, and absent ones
    // go as invalid values.
    if (!notify) return;
    userListInfoNotificator().requestChangeClientNotification(snapshotOf(clientList_));
    userListInfoNotificator().requestChangeSpeakerNotification(QVariant::fromValue(speakerList_));
    userListInfoNotificator().requestChangeReserverNotification(snapshotOf(reserveList_));
    userListInfoNotificator().requestChangeManySpeakerNotification(snapshotOf(manySpeakerList_));
}

void UserListInfo::addClient(const UserInfoRef& info) {
    // The own user is never added as a client here.
    if (!info || (mMyInfo && info->userId() == mMyInfo->userId())) return;
    std::lock_guard lock(mutex_);
    if (!clientList_) return;
    clientList_->push_back(info);
    userListInfoNotificator().requestChangeClientNotification(snapshotOf(clientList_));
}

void UserListInfo::deleteClient(const QString& userId) {
    std::lock_guard lock(mutex_);
    if (clientList_ && eraseFirst(*clientList_, userId))
        userListInfoNotificator().requestChangeClientNotification(snapshotOf(clientList_));
}

// The whole client list is replaced, without the own-user check that addClient makes.
void UserListInfo::updateList(const std::vector<UserInfoRef>& list) {
    std::lock_guard lock(mutex_);
    if (!clientList_) return;
    *clientList_ = list;
    userListInfoNotificator().requestChangeClientNotification(snapshotOf(clientList_));
}

std::vector<UserInfoRef> UserListInfo::getAllUserList() const {
    std::lock_guard lock(mutex_);
    if (clientList_) return *clientList_;
    // Without a client list, the speakers stand for all users, converted to their base references.
    return std::vector<UserInfoRef>(speakerList_.begin(), speakerList_.end());
}

void UserListInfo::addReserver(const UserInfoRef& info) {
    if (!info) return;
    std::lock_guard lock(mutex_);
    if (!reserveList_) return;
    reserveList_->push_back(info);
    userListInfoNotificator().requestChangeReserverNotification(snapshotOf(reserveList_));
}

void UserListInfo::deleteReserver(const QString& userId) {
    std::lock_guard lock(mutex_);
    if (reserveList_ && eraseFirst(*reserveList_, userId))
        userListInfoNotificator().requestChangeReserverNotification(snapshotOf(reserveList_));
}

void UserListInfo::addManySpeaker(const SpeakerInfoRef& info) {
    if (!info) return;
    std::lock_guard lock(mutex_);
    if (!manySpeakerList_) return;
    // A participant speaks once: a start notice repeated (or a speaker list
    // that names him again) adds nothing.
    const auto& many = *manySpeakerList_;
    const auto same = [&](const SpeakerInfoRef& s) { return s->userId() == info->userId(); };
    if (std::any_of(many.begin(), many.end(), same)) return;
    manySpeakerList_->push_back(info);
    userListInfoNotificator().requestChangeManySpeakerNotification(snapshotOf(manySpeakerList_));
}

void UserListInfo::deleteManySpeakerFromId(const QString& userId) {
    std::lock_guard lock(mutex_);
    if (manySpeakerList_ && eraseFirst(*manySpeakerList_, userId))
        userListInfoNotificator().requestChangeManySpeakerNotification(snapshotOf(manySpeakerList_));
}

void UserListInfo::addSpeaker(const SpeakerInfoRef& info) {
    if (!info) return;
    std::lock_guard lock(mutex_);
    // In a seminar the owner's entry goes to the front, so he stays first however late he starts
    // speaking.
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && info->userId() == mStrOwnerId) {
        speakerList_.insert(speakerList_.begin(), info);
    } else {
        speakerList_.push_back(info);
    }
    userListInfoNotificator().requestChangeSpeakerNotification(QVariant::fromValue(speakerList_));
}

void UserListInfo::deleteSpeaker(int clientNo) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(speakerList_.begin(), speakerList_.end(),
                           [&](const SpeakerInfoRef& s) { return s->clientNo() == clientNo; });
    if (it == speakerList_.end()) return;
    speakerList_.erase(it);
    userListInfoNotificator().requestChangeSpeakerNotification(QVariant::fromValue(speakerList_));
}

void UserListInfo::deleteSpeakerFromId(const QString& userId) {
    std::lock_guard lock(mutex_);
    if (eraseFirst(speakerList_, userId))
        userListInfoNotificator().requestChangeSpeakerNotification(QVariant::fromValue(speakerList_));
}

SpeakerInfoRef UserListInfo::getSpeakerInfo(int clientNo) const {
    std::lock_guard lock(mutex_);
    for (const auto& s : speakerList_)
        if (s->clientNo() == clientNo) return s;
    return nullptr;
}

UserInfoRef UserListInfo::getUserInfo(const QString& userId) const {
    std::lock_guard lock(mutex_);
    // When a client list exists, only that list is searched, so a speaker who is not in it is not
    // found.
    if (clientList_) {
        for (const auto& u : *clientList_)
            if (u->userId() == userId) return u;
        return nullptr;
    }
    for (const auto& s : speakerList_)
        if (s->userId() == userId) return s;
    return nullptr;
}

std::optional<std::vector<UserInfoRef>> UserListInfo::clientList() const {
    std::lock_guard lock(mutex_);
    return clientList_;
}

std::optional<std::vector<SpeakerInfoRef>> UserListInfo::speakerList() const {
    std::lock_guard lock(mutex_);
    return speakerList_;
}

std::optional<std::vector<UserInfoRef>> UserListInfo::reserveList() const {
    std::lock_guard lock(mutex_);
    return reserveList_;
}

std::optional<std::vector<SpeakerInfoRef>> UserListInfo::manySpeakerList() const {
    std::lock_guard lock(mutex_);
    return manySpeakerList_;
}

// Read without the lock; in this file the schedule list is set only in the constructor.
std::optional<std::vector<SpeakerInfoRef>> UserListInfo::scheduleUserList() const { return scheduleUserList_; }
