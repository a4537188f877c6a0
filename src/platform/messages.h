// Messages that core code must show; the window wires the sink to message boxes, tests capture it.
#pragma once

#include <functional>
#include <string>

// A Question asks yes or no; a Confirmation carries the question icon but only an OK button.
enum class MessageKind { Information, Warning, Error, Question, Confirmation };

// For a Question the sink answers true for "yes"; other kinds ignore the answer.
using MessageSink = std::function<bool(MessageKind kind, const std::string& text)>;

// Installs a sink and gives back the one it replaces; an empty sink restores the default,
// which writes to standard error and answers no.
MessageSink setMessageSink(MessageSink sink);
bool showMessage(MessageKind kind, const std::string& text);

// The question about unsaved edits: save them, let them go, or stay where the user was.
enum class SaveChoice { Save, Discard, Cancel };
using SaveChoiceSink = std::function<SaveChoice(const std::string& text)>;

SaveChoiceSink setSaveChoiceSink(SaveChoiceSink sink);
// Without a sink the text goes to standard error and the edits are discarded, as they were before
// the question existed.
SaveChoice askSaveChanges(const std::string& text);
