-- Neovim, headless, with the configuration the README gives and no
-- scenecheck on the PATH: opening scripts raises no error, and says once
-- that scenecheck is missing.
local config = assert(os.getenv('CONFIG'))
local said = {}
vim.notify = function(message, level)
  table.insert(said, { message = message, level = level })
end

local ok, fault = pcall(function()
  dofile(config)
  for _, name in ipairs({ 'one.tsv', 'two.tsv', 'three.tsv' }) do
    vim.cmd('edit ' .. vim.fn.fnameescape(vim.fn.tempname() .. name))
  end
end)

local failures = {}
if not ok then
  table.insert(failures, 'an error: ' .. tostring(fault))
end
if vim.v.errmsg ~= '' then
  table.insert(failures, 'an error message: ' .. vim.v.errmsg)
end
if #said ~= 1 or not said[1].message:find('scenecheck is not on the PATH', 1, true) then
  table.insert(failures, 'said ' .. #said .. ' times: ' .. vim.inspect(said))
end
if #vim.lsp.get_active_clients() ~= 0 then
  table.insert(failures, 'a client was started')
end
for _, f in ipairs(failures) do
  io.stderr:write(f .. '\n')
end
vim.cmd(#failures == 0 and 'qall!' or 'cquit 1')
