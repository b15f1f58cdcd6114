-- Neovim, headless, as the judge of scenecheck's language server: its own
-- LSP client opens a broken story and must see the diagnostics where they
-- are (on a line with non-ASCII text too), a hover, a definition, a
-- rename across the spellings of one scene, and a quick fix applied.
-- Written for Neovim 0.7 (Debian 12), whose client counts in UTF-16.

-- The configuration the README gives (editors/scenecheck.lua) starts the
-- server: scenecheck is found on PATH.
local config = assert(os.getenv('CONFIG'))
local story = assert(os.getenv('STORY'))
local failures = {}

local function check(condition, what)
  if not condition then
    table.insert(failures, what)
  end
end

local function code_of(d)
  return d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
end

-- The diagnostics as "line:column:code", sorted; Neovim's own columns are
-- bytes, so a column counted wrong in UTF-16 shows here.
local function seen(buf)
  local out = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(out, string.format('%d:%d:%s', d.lnum, d.col, code_of(d)))
  end
  table.sort(out)
  return table.concat(out, ' ')
end

local function request(buf, method, params)
  local replies = vim.lsp.buf_request_sync(buf, method, params, 5000) or {}
  for _, reply in pairs(replies) do
    return reply.result, reply.error
  end
end

local function run()
  dofile(config)
  vim.cmd('edit ' .. vim.fn.fnameescape(story))
  local buf = vim.api.nvim_get_current_buf()
  local uri = vim.uri_from_bufnr(buf)
  vim.wait(10000, function() return next(vim.lsp.buf_get_clients(buf)) ~= nil end, 20)
  local client_id = next(vim.lsp.buf_get_clients(buf))
  check(client_id, 'no client attached to the story')

  -- The quotes after "Café " are bytes 14 and 22; the lower-case kind
  -- stands at byte 2 of line 4.
  local expected = '0:14:bad-string 0:22:bad-string 3:2:open-block'
  vim.wait(10000, function() return seen(buf) == expected end, 20)
  check(seen(buf) == expected, 'diagnostics: got "' .. seen(buf) .. '", wanted "' .. expected .. '"')

  local hover = request(buf, 'textDocument/hover', { textDocument = { uri = uri }, position = { line = 0, character = 5 } })
  local text = hover and hover.contents and hover.contents.value or ''
  check(text:find('button scene, line 2', 1, true), 'hover on 010: ' .. text)
  check(text:find('if( m_scene == 8 ){', 1, true), 'hover has no Java block: ' .. text)

  local target = request(buf, 'textDocument/definition', { textDocument = { uri = uri }, position = { line = 2, character = 8 } })
  if target and target[1] then target = target[1] end
  check(target and target.range and target.range.start.line == 1 and target.range.start.character == 0,
    'definition of 8 in the choice list: ' .. vim.inspect(target))

  -- Scene 8, written 010 on line 1: renamed everywhere.
  local edit = request(buf, 'textDocument/rename',
    { textDocument = { uri = uri }, position = { line = 1, character = 0 }, newName = 'HALL' })
  check(edit, 'rename gave no edit')
  if edit then vim.lsp.util.apply_workspace_edit(edit, 'utf-16') end
  local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  check(lines[1] == '1\tT\tHALL\tCafé "au lait"', 'after rename, line 1: ' .. lines[1])
  check(lines[2] == 'HALL\tB\t2\tYes,No,Maybe', 'after rename, line 2: ' .. lines[2])
  check(lines[3] == '2\tC\t3,4,HALL', 'after rename, line 3: ' .. lines[3])

  -- The quick fix for the lower-case kind, applied: Neovim sends the
  -- change, and the diagnostic goes.
  local actions = request(buf, 'textDocument/codeAction', {
    textDocument = { uri = uri },
    range = { start = { line = 3, character = 0 }, ['end'] = { line = 3, character = 0 } },
    context = { diagnostics = {} },
  }) or {}
  local applied = false
  for _, action in ipairs(actions) do
    if action.isPreferred and action.edit and not applied then
      vim.lsp.util.apply_workspace_edit(action.edit, 'utf-16')
      applied = true
    end
  end
  check(applied, 'no preferred quick fix on line 4: ' .. vim.inspect(actions))
  check(vim.api.nvim_buf_get_lines(buf, 3, 4, false)[1] == '3\tT\t3\tThe end.', 'the quick fix did not write T')
  -- (HALL is a byte longer than 010: the quotes moved one on.)
  local after = '0:15:bad-string 0:23:bad-string'
  vim.wait(10000, function() return seen(buf) == after end, 20)
  check(seen(buf) == after, 'after the quick fix: got "' .. seen(buf) .. '", wanted "' .. after .. '"')

  -- shutdown, then exit: the server stops.
  vim.lsp.stop_client(client_id)
  vim.wait(10000, function() return vim.lsp.client_is_stopped(client_id) end, 20)
  check(vim.lsp.client_is_stopped(client_id), 'the server did not stop')
end

local ok, err = pcall(run)
if not ok then
  table.insert(failures, 'error: ' .. tostring(err))
end
for _, f in ipairs(failures) do
  io.stderr:write('FAIL: ' .. f .. '\n')
end
io.stderr:write(#failures == 0 and 'neovim: all checks passed\n' or '')
vim.cmd(#failures == 0 and 'qall!' or 'cquit 1')
