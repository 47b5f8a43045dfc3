/*
 * Gives each MainViewControllerDelegate request an empty body, so a test delegate overrides only
 * the calls it records and the rest do nothing. The two menu factories return nullptr and
 * checkIsAutoRecVideo returns 0 unless a test overrides them.
 */
#pragma once

// A conference-window delegate that does nothing: the tests derive from it
// and override only the requests they watch.

#include "conference/MainViewController.h"

struct QuietMainViewDelegate : MainViewControllerDelegate {
    void finishedCreateView() override {}
    void changeMicOnOff(int) override {}
    void changeMicVolume(int, float) override {}
    void changeSpeakerOnOff(int) override {}
    void changeSpeakerVolume(int, float) override {}
    void changeCameraOnOff() override {}
    void dispRecordingMenu(const SpeakerInfoRef&) override {}
    void onClickVideoStatus(const SpeakerInfoRef&) override {}
    // Both menu factories hand back nullptr; a deriving test that needs a menu must override them.
    Menu* makePopupSpeakerMenu(const SpeakerInfoRef&) override { return nullptr; }
    Menu* makePopupReserverMenu(const UserInfoRef&) override { return nullptr; }
    void changeReserveState(bool, const UserInfoRef&) override {}
    void reserveSpeech(bool) override {}
    void stopSpeech() override {}
    void endSpeech(const SpeakerInfoRef&) override {}
    void hideMyVideoForSeminar(bool) override {}
    void onClickShowSeminarList() override {}
    void changeHideCameraFlag(bool) override {}
    void onMyVideo(const QImage&) override {}
    void onOtherVideo(const QImage&, const QString&) override {}
    int checkIsAutoRecVideo(const SpeakerInfoRef&) override { return 0; }
    void onStartAutoSaveRecordingOfOtherVideo(int, const SpeakerInfoRef&, int, int) override {}
};
