#pragma once
// The leaves of widget trees: labels, icons, the push button, the one-line
// text field, the on/off switch, the info icon and the down arrow. Their
// texts and materials are fixed at construction; a window that shows
// changing text rebuilds the widget (Builder.h). Every one takes the focus
// when pressed inside.
#include <functional>
#include <string>

#include "UI/Widget.h"

class Material;

// White text at (0, 0); "\n" starts a new line.
class Label : public Widget {
public:
    explicit Label(std::string text) : text(std::move(text)) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override;

private:
    std::string text;
};

// A material at its native size, untinted.
class IconLabel : public Widget {
public:
    explicit IconLabel(Material& icon) : icon(&icon) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override;

private:
    Material* icon;
};

// Fires on every left release over it, wherever the press began; being
// pressed only changes the drawing.
class Button : public Widget {
public:
    Button(std::string text, std::function<void()> callback)
        : text(std::move(text)), callback(std::move(callback)) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override;
    void onMouseDown(uint8_t button) override;
    void onMouseUp(uint8_t button) override;

private:
    std::string text;
    std::function<void()> callback;
    bool pressed = false;
};

// Edits a string that its owner keeps alive longer than the field: typed
// text is appended as received, Backspace removes the last byte, Return
// calls the callback.
class TextField : public Widget {
public:
    explicit TextField(std::string& text, std::function<void()> onReturn = {}, bool masked = false)
        : text(&text), onReturn(std::move(onReturn)), masked(masked) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override;
    void onKeyDown(int key) override;
    bool isTextInput() override { return true; }
    void onTextInput(std::string typed) override { *text += typed; }

private:
    std::string* text;
    std::function<void()> onReturn;
    bool masked;
};

// A left click inside flips the bound value and reports the new one.
class Switch : public Widget {
public:
    Switch(bool& value, std::function<void(bool)> callback) : value(&value), callback(std::move(callback)) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {27, 8}; }
    void onMouseUp(uint8_t button) override;

private:
    bool* value;
    std::function<void(bool)> callback;
};

// The info icon, with its text as a tool tip while hovered.
class InfoIcon : public Widget {
public:
    explicit InfoIcon(std::string text) : text(std::move(text)) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {8, 8}; }

private:
    std::string text;
};

// The arrow between a machine window's input and output.
class DownArrow : public Widget {
public:
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {12, 14}; }
};

// The message screen's content: the message over an "OK" button, both
// centred on the screen; a long message in lines broken at blanks.
Widget* makeMessageTree(const std::string& message, std::function<void()> onOk);
