#pragma once
// Support of the variable, file and inventory command tests: the command
// fixture with a line runner, a variable reader, the rules' links to the
// dispatcher (a sale credits through "OPE+ DINERO"), and an online server
// of four players for the per-recipient cases.
#include "CmdTestSupport.h"

#include "Commands/CmdRecipients.h"
#include "Game/Element.h"
#include "Game/GameImports.h"
#include "Game/Server.h"
#include "Game/NetMgr.h"
#include "Rules/Damage.h"
#include "Rules/Inventory.h"
#include "ShellApi/HudTables.h"

#include <memory>
#include <string>
#include <vector>

namespace varcmd {

class VarCmdFixture : public cmdtest::CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        HudTables_Reset();
        Inventory_ClearObjects();
        Inventory_ResetAll();
        Game_Imports.rules = RulesLinks{};
        Game_Imports.rules.Execute = [](ServerApi* api, Element* player, const char* line) {
            char copy[kCmdTextSize];
            std::snprintf(copy, sizeof copy, "%s", line);
            return Cmd_Execute(api, player, copy);
        };
        Game_Imports.rules.ForwardToPlayer = [](ServerApi* api, const char* word, Element* player, const char* args) {
            return Cmd_ForwardToClients(api, word, player, CmdForward_EventPlayer, args);
        };
    }
    void TearDown() override
    {
        Game_Imports.rules = RulesLinks{};
        CurrentServer = nullptr;
        HudTables_Reset();
        CmdFixture::TearDown();
    }

    int Exec(const std::string& line, Element* player = nullptr)
    {
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&api, player, text.data());
    }

    static std::string Var(const char* name, int index = 0)
    {
        char value[kVarTextSize];
        Var_Get(value, index, name);
        return value;
    }

    // The texts sent to one client slot, in order.
    std::vector<std::string> SentTo(int slot) const
    {
        std::vector<std::string> texts;
        for (const cmdtest::Sent& s : sent)
            if (s.slot == slot && !s.all)
                texts.push_back(s.text);
        return texts;
    }

    // An online server of four players: rows 1-4 hold characters 1, 5, 3
    // and 7 (their variable indices); row 1 is the host's own client.
    void GoOnline()
    {
        server = std::make_unique<Server>();
        const int characters[] = {1, 5, 3, 7};
        for (int s = 0; s < 4; ++s) {
            Element& e = players[s];
            e = Element{};
            e.used = 1;
            e.clientSlot = s;
            e.onlineCharacter = static_cast<uint8_t>(characters[s]);
            e.actorIndex = static_cast<int16_t>(characters[s] == 1 ? 0 : characters[s] + 248);
            e.statusBits = static_cast<uint16_t>(((s + 1) & 7) << 7);
            e.itemAmount[ItemEntry_HostPlayer] = s == 0 ? 1 : 0;
            ClientSlot& slot = server->slots[s];
            slot.active = 1;
            slot.player = &e;
            slot.netId = s == 0 ? kNetIdLocal : 10 + s;
        }
        CurrentServer = server.get();
        api.GetClientSlot = [](void*, int slot) { return &CurrentServer->slots[slot]; };
        NetworkRole = 1;
        Game_Imports.shell.online = 1;
    }

    // The forwarded line as a client receives it.
    static std::string Forwarded(const std::string& command)
    {
        return "[SISTEMA]TELE_COM_CLI:" + command + "#";
    }

    std::unique_ptr<Server> server;
    Element players[4];
};

} // namespace varcmd
