/*
 * Words a folder export's outcome for the user: the error, or the number of documents exported,
 * plus the number skipped unless that is 0.
 */
#include "shell/folder_export_message.hpp"

namespace sorvel::shell {

std::string folder_export_message(const std::expected<ExportSummary, std::string>& result) {
  if (!result) return "目录导出失败：" + result.error();
  if (result->skipped == 0) return "目录导出完成：" + std::to_string(result->exported) + " 篇文档";
  return "目录导出完成：" + std::to_string(result->exported) + " 篇成功、" + std::to_string(result->skipped) +
         " 篇跳过";
}

}  // namespace sorvel::shell
