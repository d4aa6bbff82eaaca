# Where the ansible-collection-zeilomat-zeilomat package puts the Ansible
# module. The package test
# (tests/packaging/package_test.sh) and the autopkgtest read it from here.
ansible_module=/usr/share/ansible/collections/ansible_collections/zeilomat/zeilomat/plugins/modules/zeilomat.py

# The name ansible-doc and playbooks know it by: the file's name, inside a
# collection with the collection's namespace and name before it.
ansible_module_name=${ansible_module##*/}
ansible_module_name=${ansible_module_name%.py}
case $ansible_module in
  */ansible_collections/*)
    collection=${ansible_module#*/ansible_collections/}
    collection=${collection%%/plugins/*}
    ansible_module_name=${collection/\//.}.$ansible_module_name ;;
esac
