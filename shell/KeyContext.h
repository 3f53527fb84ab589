#pragma once

#include <QString>

// What the application key filter knows about one key event, for the key router.
struct KeyContext
{
    int key = 0;
    int modifiers = 0;
    int eventType = 6; // 6 key press, 51 shortcut override
    QString focusClass;
    bool inUtilityWindow = false;
    bool focusInActiveForm = false;
    bool focusOnRingMenuButton = false;
    bool formReservesKey = false;
    int formState = 0;
    bool popupActive = false;
    bool popupIsFormPulldown = false;
    bool searchPaletteVisible = false;
};
