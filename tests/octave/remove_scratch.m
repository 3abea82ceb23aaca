function remove_scratch (folder, files)
  % REMOVE_SCRATCH  Delete FILES (those that exist) and then FOLDER, a
  % test's scratch folder.
  for k = 1:numel (files)
    if (exist (files{k}, 'file'))
      delete (files{k});
    end
  end
  rmdir (folder);
end
