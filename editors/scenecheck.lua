-- Neovim (0.7 or newer): scenecheck checks scene scripts as you type.
-- Put this file in ~/.config/nvim/plugin/, or its lines in init.lua.
-- Scene scripts are taken to be the files named *.tsv; narrow the pattern
-- (say, to a story's folder) when other TSV files are edited too.
local client_id
local missing_said = false

vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  pattern = { '*.tsv' },
  callback = function(args)
    -- Without scenecheck there is nothing to start: said once, not as an
    -- error at every script opened.
    if vim.fn.executable('scenecheck') ~= 1 then
      if not missing_said then
        missing_said = true
        vim.notify('scenecheck is not on the PATH: scene scripts are not checked (install it, or put its build '
          .. 'folder on the PATH)', vim.log.levels.WARN)
      end
      return
    end
    -- One server for every script open.
    if not client_id or vim.lsp.client_is_stopped(client_id) then
      client_id = vim.lsp.start_client({
        name = 'scenecheck',
        cmd = { 'scenecheck', '--lsp' },
        root_dir = vim.fn.getcwd(),
      })
    end
    vim.lsp.buf_attach_client(args.buf, client_id)
  end,
})
