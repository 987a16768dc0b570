// A Markdown document of a given size made of ordinary technical notes, for the page benchmarks.

// Ordinary technical notes: headings, prose with inline formulas, lists, a table now and then,
// code blocks in several languages and display formulas.
function section(n) {
  const code = [
    `\`\`\`python\ndef step_${n}(values, factor=${n % 7 + 1}):\n    """Scale and sum."""\n    total = 0\n    for v in values:\n        total += v * factor  # running sum\n    return {"n": ${n}, "total": total}\n\`\`\``,
    `\`\`\`js\nexport async function load${n}(url) {\n  const res = await fetch(url, { cache: 'no-store' });\n  if (!res.ok) throw new Error(\`HTTP \${res.status}\`);\n  return res.json(); // ${n}\n}\n\`\`\``,
    `\`\`\`cpp\n#include <vector>\nint sum_${n}(const std::vector<int>& v) {\n  int s = 0;\n  for (int x : v) s += x * ${n % 5};\n  return s;\n}\n\`\`\``,
  ][Math.floor(n / 3) % 3];
  const table = n % 4 === 0 ? `\n| 键 | 值 | 说明 |\n|---|--:|---|\n| a${n} | ${n} | 第一行 |\n| b${n} | ${n * 2} | 第二行 |\n` : '';
  const display = n % 2 === 0 ? `\n$$\n\\sum_{k=1}^{${n}} k^2 = \\frac{${n}(${n}+1)(2\\cdot ${n}+1)}{6}\n$$\n` : '';
  const prose = `这一段是普通的说明文字，包含 **加粗**、\`行内代码\` 和一个公式 $x_{${n}} = \\sqrt{a^2 + b^2}$，
以及足够多的文字，让它看起来像真正有人写下并且稍后会再读的笔记。Some English words follow, so that
the paragraph mixes scripts the way real notes do, with a [link](https://example.invalid/${n}).
`;
  return `${n % 10 === 0 ? '#' : '##'} 第 ${n} 节：测量与 *记录*

${prose}
${prose.replace('这一段', '下一段')}
- 第一点，带有 $\\alpha_{${n}}$
- 第二点
  - 嵌套的第三点
${table}${display}
${n % 3 === 0 ? code : ''}

`;
}

export function documentOfSize(bytes) {
  const parts = [];
  let size = 0;
  for (let n = 0; size < bytes; n++) {
    const part = section(n);
    parts.push(part);
    size += Buffer.byteLength(part);
  }
  return parts.join('');
}
