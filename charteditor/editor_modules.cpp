/*
 * Builds the whole set of modules as one object, handing each the references to those it works
 * with, then joins by callbacks the ones that could not be given each other at construction.
 * Members are set up in the order the struct declares them, whatever the order of the initializer
 * list, so a member whose constructor uses another must be declared after it. Messages from
 * several modules come back through ShowMessage, which picks the window or the console.
 */
#include "charteditor/editor_modules.h"

#include <string>
#include <utility>

namespace qv::charteditor {

EditorModules::EditorModules(platform::ImageSpace& image, MainScreenRules rules,
                             ChartProcedure data_chart)
    : space(image),
      memory(image.machine().memory()),
      core(image),
      stores(image, core),
      loader(image, core.console, core.termination),
      links(image, core, stores, loader, screen_definition, chart_definition.pointer()),
      grp_def_loader(image, core.console, core.termination, core.storage, core.stream,
                     links.graphic_data),
      de_fi_loader(image, core.console, core.termination, core.storage, core.stream,
                   stores.escalier, screen_definition, links.ansm),
      chart_set(image, screen_definition, links.ansm, links.graphic_data, links.link_char,
                de_fi_loader, chart_definition),
      definition(image.machine(), core.storage),
      panels(image, core.console, links.ansm, links.link_ansm, definition),
      access(memory, stores.escalier, definition, core.termination,
             [this](uint16_t n, std::string_view text) { ShowMessage(n, text); }),
      roles(definition, access),
      qv_link(image, loader, core.console, core.termination),
      transforms(memory, stores.escalier, stores.chaine, core.storage, core.console,
                 core.termination, definition, access, qv_link,
                 [this](uint16_t n, std::string_view text) { ShowMessage(n, text); }),
      preparation(memory, core.console, core.storage, stores.xmanager, links.conver_token,
                  links.ansm, links.chart_libraries, chart_definition, definition, access, panels),
      class_parser(memory, core.storage, core.termination, links.conver_token,
                   [this](uint16_t n, std::string_view text) { ShowMessage(n, text); }),
      table_fill(memory, links.ansm, links.conver_token, access, definition),
      fields(memory, links.ansm, links.conver_token, definition, access, roles, class_parser,
             table_fill, std::move(rules)),
      search(image),
      switch_module(core.deceiver, links.ansm,
                    [this](std::string_view pattern) { return search.MatchingFiles(pattern); }),
      writer(memory, core.stream, stores.chaine, links.conver_token, access, definition),
      output(memory, links.ansm, core.files, core.stream, writer, definition, access),
      table_output(core.stream, output, access, definition),
      data_editor(memory, links.ansm, panels, links.conver_token, core.termination, definition,
                  access, transforms, output, table_output, std::move(data_chart)) {
  // The callbacks capture this object's address, which is why the struct cannot be copied.
  grp_def_loader.SetGetPath([this](std::string_view name, std::string_view extension) {
    return core.deceiver.PathSearch(name, extension);
  });
  // links is built before grp_def_loader, which itself needs links.graphic_data, so the character
  // link can get its loaders only here, once both exist.
  links.link_char.SetDefinitionLoaders(
      [this](const std::string& name) { grp_def_loader.LoadGraphicPatterns(name); },
      [this](const std::string& name) { grp_def_loader.LoadPrinterDefinition(name); });
}

// The test is made at each call, not at construction: a module keeps the same callback, and its
// messages move from the console to a window once the screen library is linked.
void EditorModules::ShowMessage(uint16_t n, std::string_view text) {
  if (links.ansm.linked())
    links.ansm.MessageWindow(n, text);
  else
    core.message.ShowMessageWith(n, text);
}

}  // namespace qv::charteditor
