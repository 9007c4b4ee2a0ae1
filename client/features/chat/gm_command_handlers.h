#pragma once
// The GM commands that move characters, change guilds and this client's display, spawn and
// remove monsters and NPCs, and look up items and quests. The console's table names them; each
// fills the command's result and never sends or prints itself.

#include "client/features/chat/gm_console.h"

namespace native
{

void GmMoveToCharacter(GmCommand& command);
void GmMoveToPosition(GmCommand& command);
void GmMoveToMap(GmCommand& command);
void GmCallFaction(GmCommand& command);
void GmTacticsZone(GmCommand& command);
void GmSummonCharacter(GmCommand& command);
void GmSummonParty(GmCommand& command);
void GmEffectPosition(GmCommand& command);

void GmGuildGradeTokens(GmCommand& command);
void GmGuildGradeQuoted(GmCommand& command);
void GmGuildGradeByIdTokens(GmCommand& command);
void GmGuildGradeByIdQuoted(GmCommand& command);
void GmGuildRank(GmCommand& command);
void GmGuildPoints(GmCommand& command);
void GmGuildMove(GmCommand& command);

void GmKillArea(GmCommand& command);
void GmMonsterState(GmCommand& command);
void GmMonsterInfoByName(GmCommand& command);
void GmMonsterInfoByKind(GmCommand& command);
void GmOneKillOn(GmCommand& command);
void GmOneKillOff(GmCommand& command);
void GmSpawnByKind(GmCommand& command);
void GmSpawnAllByKind(GmCommand& command);
void GmSpawnByName(GmCommand& command);
void GmSpawnAllByName(GmCommand& command);
void GmRemoveTarget(GmCommand& command);
void GmRemoveByName(GmCommand& command);
void GmRemoveByKind(GmCommand& command);
void GmNpcCreateByName(GmCommand& command);
void GmNpcCreate(GmCommand& command);
void GmNpcRemoveByName(GmCommand& command);
void GmNpcRemove(GmCommand& command);

void GmItemList(GmCommand& command);
void GmNewRandomSimulate(GmCommand& command);
void GmItemInfo(GmCommand& command);
void GmQuestOpenByName(GmCommand& command);
void GmQuestOpen(GmCommand& command);
void GmQuestCloseByName(GmCommand& command);
void GmQuestClose(GmCommand& command);
void GmQuestAddByName(GmCommand& command);
void GmQuestAdd(GmCommand& command);
void GmQuestRemoveByName(GmCommand& command);
void GmQuestRemove(GmCommand& command);
void GmRecallItem(GmCommand& command);

} // namespace native
