#pragma once
// The window's side of a workbook import as the tests see it: every record line, message
// and failure reason kept, the progress panel and gauge remembered.
#include "WorkbookImport.h"

#include <string>
#include <string_view>
#include <vector>

struct ImportWindow : records::ImportHooks {
    std::vector<std::string> recordText;
    std::vector<std::string> messages;
    std::string reason; // why the import failed
    bool panelVisible = false;
    int gauge = -1;

    void showProgressPanel(std::string_view) override { panelVisible = true; }
    void setGauge(int progress) override { gauge = progress; }
    void processMessages() override {}
    void appendRecordLine(const std::string& line) override { recordText.push_back(line); }
    void showSuccessMessage(std::string_view text) override { messages.emplace_back(text); }
    void showFailureMessage(std::string_view text) override { messages.emplace_back(text); }
    void hideProgressPanel() override { panelVisible = false; }
    void noteFailureReason(std::string_view text) override { reason = text; }
};
