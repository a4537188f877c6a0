/*
 * Reads the file's present tag, marks the panel fields whose text differs from it, and hands those
 * and the cover edit to one save.
 */
#include "panelsave.h"

#include "core/dispatch.h"
#include "core/panelview.h"
#include "core/tagsave.h"

RowResult savePanelTexts(const std::string& path, const audiotag& texts, const PictureEdit& cover) {
  audiotag shown;
  TagDispatch().readTag(path, shown);
  EditedFields typedInto;
  for (std::size_t field = 0; field < TagFieldCount; ++field)
    typedInto[field] = audiotagField(texts, field) != audiotagField(shown, field);
  return saveTagChanges(path, {panelChanges(path, texts, typedInto), cover, std::nullopt});
}
